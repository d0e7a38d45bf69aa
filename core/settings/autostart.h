#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Starting the program when the user logs on, in the way of the platform.
// One implementation per platform sits behind this interface.
class AutoStart
{
public:
    virtual ~AutoStart() = default;

    // Makes the platform start program with arguments at log-on, replacing
    // whatever was registered before. False when that could not be written.
    virtual bool enable(const QString &program, const QStringList &arguments) = 0;
    // Cancels the start at log-on. True when nothing is registered afterwards.
    virtual bool disable() = 0;
    virtual bool isEnabled() const = 0;

    // The implementation for the platform the program runs on.
    static std::unique_ptr<AutoStart> forPlatform();
};
