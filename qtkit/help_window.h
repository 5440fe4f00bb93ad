// The help service: our own help document (HTML with an anchor
// "context-N" for each context number) shown in a help window at its
// contents or at a numbered context.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qtkit {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString &caption);
    QTextBrowser *browser() const { return browser_; }
    // Loads file (when it is not the one shown) and scrolls to anchor, or to
    // the top when anchor is empty.  A file that cannot be read shows
    // missingText instead.  Returns whether the file was shown.
    bool showDocument(const QString &file, const QString &anchor, const QString &missingText);

private:
    QTextBrowser *browser_;
    QString loadedFile_;
};

class HelpService {
public:
    // missingFormat: the text shown for a help file that cannot be read, with
    // %1 for its name.
    HelpService(QString caption, QString missingFormat);
    ~HelpService();
    HelpService(const HelpService &) = delete;
    HelpService &operator=(const HelpService &) = delete;

    // Both return false when the file cannot be read.
    bool showContents(const QString &file);
    bool showContext(const QString &file, int context);
    // Closes the help window.
    void quit();

    HelpWindow *window() const { return window_; }

private:
    bool show(const QString &file, const QString &anchor);
    QString caption_;
    QString missingFormat_;
    QPointer<HelpWindow> window_;
};

}  // namespace qtkit
