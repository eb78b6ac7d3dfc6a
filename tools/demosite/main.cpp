#include "DemoSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

// Makes the demo site in the folder given and the sample package beside the
// program, and prints the site's registry folder for XDG_CONFIG_DIRS. An
// installed copy lives where its user cannot write, beside the sample package
// it came with: that one is left as it is.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrix-demo-site FOLDER\n");
        return 2;
    }
    try {
        const demo::Site site = demo::makeSite(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
        const QString programFolder = QCoreApplication::applicationDirPath();
        if (QFileInfo(programFolder).isWritable() || !QFileInfo::exists(programFolder + "/Data/MattType.txt"))
            demo::writeSamplePackage(programFolder);
        std::printf("%s\n", qPrintable(site.xdgConfigDir));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tandrix-demo-site: %s\n", e.what());
        return 1;
    }
    return 0;
}
