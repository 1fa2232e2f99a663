#pragma once

#include <string>

// What multipart/form-data bodies made in several places share. Any thread.
namespace MultipartForm {

// A name or file name as it goes between the quotes of a part's Content-Disposition parameter:
// a quote would end the value early and a line break would start a header of its own, so they
// become %22, %0D and %0A, as forms escape them. Anything else is written as it is.
std::string quotedParameter(const std::string& value);

} // namespace MultipartForm
