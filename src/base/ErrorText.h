// The error box's text: what the window's error box and the command-line tools say of an error.
#pragma once

#include <string>

// What the error box says of an error that carries no message.
extern const char UnknownErrorText[];

// The error box's text: the message, with a full stop added when its last character sorts after ".".
std::string ErrorBoxText(const std::string& message);
