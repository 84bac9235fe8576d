// The three escapings of the page: body text, attribute text and URLs.
#pragma once

#include <string>
#include <string_view>

namespace nimbet::preview {

// "&", "<" and ">"; quotes stay as typed.
void append_body_text(std::string& out, std::string_view text);
// As body text, and the double quote and apostrophe too.
void append_attribute_text(std::string& out, std::string_view text);
// "&" and the apostrophe as entities; every byte outside the letters, digits and
// ! # $ % ( ) * + , - . / : ; = ? @ ^ _ ~ as "%" and two upper-case hex digits.
void append_url(std::string& out, std::string_view url);

}  // namespace nimbet::preview
