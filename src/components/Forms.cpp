// The portable part of the application object.
#include "Forms.h"

const char UnknownErrorText[] = "An error without a message occurred.";

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}
