/*
 * Keeps one copy of the registered resource functions and answers text and picture requests
 * through them, giving nothing, an empty text or a null pixmap while none are registered.
 */
#include "qtkit/resources.h"

namespace qtkit {

namespace {
Resources &current() {
    static Resources registered;
    return registered;
}
}  // namespace

void setResources(const Resources &resources) { current() = resources; }

const Resources &resources() { return current(); }

std::optional<QString> findText(int id) {
    if (!current().string) return std::nullopt;
    const std::optional<std::string_view> text = current().string(id);
    if (!text) return std::nullopt;
    // The view brings its length, so no terminating null is needed.
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

QString loadText(int id) { return findText(id).value_or(QString()); }

QPixmap loadPicture(int number) { return current().picture ? current().picture(number) : QPixmap(); }

}  // namespace qtkit
