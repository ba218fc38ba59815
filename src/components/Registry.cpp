// The registry accessor's portable part: its messages.
#include "Registry.h"

// The name goes in as given, with no escaping or length limit; an empty one leaves bare quotes.
std::string InvalidDataType(const std::string& name)
{
    return "Invalid data type for '" + name + "'";
}

std::string FailedToGetData(const std::string& name)
{
    return "Failed to get data for '" + name + "'";
}

std::string FailedToSetData(const std::string& name)
{
    return "Failed to set data for '" + name + "'";
}
