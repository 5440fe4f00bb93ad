// The resources a program hands to the layer: its string table and its
// pictures.  The desktop application and the installer each register their
// own once at start-up.
#pragma once

#include <QPixmap>
#include <QString>

#include <optional>
#include <string_view>

namespace qtkit {

struct Resources {
    // The text of a string number, or nothing.
    std::optional<std::string_view> (*string)(int id) = nullptr;
    // A picture by its number; a null pixmap when there is none.
    QPixmap (*picture)(int number) = nullptr;
    // Picture buttons show picture id + pictureBase and caption string
    // id + captionBase.
    int pictureBase = 1000;
    int captionBase = 0;
};

void setResources(const Resources &resources);
const Resources &resources();

// String number id as a QString, or nothing when the table has none.
std::optional<QString> findText(int id);
// String number id, or an empty text.
QString loadText(int id);
// Picture number, or a null pixmap.
QPixmap loadPicture(int number);

}  // namespace qtkit
