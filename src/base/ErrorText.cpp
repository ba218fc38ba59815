// The error box's text rule, which the command-line tools share with the window.
#include "base/ErrorText.h"

const char UnknownErrorText[] = "An error without a message occurred.";

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}
