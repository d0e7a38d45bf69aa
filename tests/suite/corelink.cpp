// Links every object of lumavane_core (whole archive) against QtCore and
// QtNetwork alone: a widget or GUI symbol anywhere in core, even in a file no
// test uses, leaves an undefined reference and fails the build.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::puts("corelink: lumavane_core links with QtCore and QtNetwork only");
    return 0;
}
