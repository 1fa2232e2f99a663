#pragma once

#include <string>
#include <string_view>

// Values put into request addresses. Whatever comes from the live feed or a service (hex
// addresses, flight numbers, registrations, airline and type codes, flight ids, the shared
// device identifier) is percent-encoded before it goes into a query or a path, so that "&",
// "=", "#", "/", "?", "%", "+" or a space in it cannot add fields, end the query or the path, or
// change what the server reads. Any thread.
namespace KESTURLEscaping {

// The value as UTF-8 with every byte outside A-Z a-z 0-9 "-" "_" "." "~" written as "%XX".
std::string escapedValue(std::string_view value);

// A relative path from a service (a photo's file name): each "/"-separated segment escaped as
// escapedValue does, the slashes kept, and the dot segments "." and ".." written as "%2E" and
// "%2E%2E" so that resolving the address cannot climb out of the folder it is put in.
std::string escapedPath(std::string_view path);

} // namespace KESTURLEscaping
