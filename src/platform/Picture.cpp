#include "Picture.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>

namespace Picture {

namespace {

QHash<QString, TDecoder>& Formats() {
    static QHash<QString, TDecoder> formats;
    return formats;
}

} // namespace

void RegisterFileFormat(const QString& extension, TDecoder decoder) {
    Formats().insert(extension.toLower(), std::move(decoder));
}

QImage Load(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const auto format = Formats().constFind(extension);
    if (format == Formats().cend())
        throw EInvalidGraphic("Unknown picture file extension (." + extension.toStdString() + ")");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic("Cannot open picture \"" + fileName.toStdString() + "\"");
    return (*format)(file.readAll());
}

} // namespace Picture

TImage::TImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

void TImage::setPicture(const QString& name) {
    fileName = name;
    setPixmap(name.isEmpty() ? QPixmap() : QPixmap::fromImage(Picture::Load(name)));
}
