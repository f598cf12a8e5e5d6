#include "text/DataFiles.h"

#include <QDir>

#include <unistd.h>

std::string DataFiles::Path(std::string_view name) {
    std::string program(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    program.resize(length > 0 ? std::size_t(length) : 0);
    const std::size_t slash = program.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    // Without "..", so that messages name the file plainly: /usr/share/morvane/words.txt.
    return QDir::cleanPath(QString::fromStdString(folder + "/../share/morvane/" + std::string(name))).toStdString();
}
