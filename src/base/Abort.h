// The silent exception: it ends what raised it, and the application's error box shows nothing. An
// operation the operator cancelled ends with it.
#pragma once

#include <stdexcept>

class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};
