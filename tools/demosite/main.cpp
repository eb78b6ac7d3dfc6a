#include "DemoSite.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

// Makes the demo site in the folder given and the sample package beside the
// program, and prints the site's registry folder for XDG_CONFIG_DIRS.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrix-demo-site FOLDER\n");
        return 2;
    }
    try {
        const demo::Site site = demo::makeSite(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
        demo::writeSamplePackage(QCoreApplication::applicationDirPath());
        std::printf("%s\n", qPrintable(site.xdgConfigDir));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tandrix-demo-site: %s\n", e.what());
        return 1;
    }
    return 0;
}
