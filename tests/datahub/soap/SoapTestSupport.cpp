#include "SoapTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace zarno::datahub::testing {

std::string SoapCase(std::string_view fileName) {
  const std::string path = std::string(ZARNO_SOAP_TEST_DATA_DIR) + "/" + std::string(fileName);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("missing protocol case " + std::string(fileName));
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string WithoutClientID(const std::string& request) {
  static const std::regex kClientID(
      "<ID>\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}</ID>");
  std::smatch match;
  if (!std::regex_search(request, match, kClientID)) {
    ADD_FAILURE() << "no client identifier in braces in " << request;
    return request;
  }
  return match.prefix().str() + "<ID>{CLIENT-ID}</ID>" + match.suffix().str();
}

}  // namespace zarno::datahub::testing
