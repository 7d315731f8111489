// nimbhint-convert: converts a form description between the text and the binary format.
//   nimbhint-convert in.dfm out.dfm --to text|binary
// The input may be in either format (a binary one with or without its resource header).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/formdata.h"

namespace {

int Usage() {
  std::fputs("usage: nimbhint-convert in.dfm out.dfm --to text|binary\n", stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "nimbhint-convert: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out, to;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--to" && i + 1 < argc)
      to = argv[++i];
    else if (arg.rfind("--to=", 0) == 0)
      to = std::string(arg.substr(5));
    else if (in.empty())
      in = arg;
    else if (out.empty())
      out = arg;
    else
      return Usage();
  }
  if (in.empty() || out.empty() || (to != "text" && to != "binary")) return Usage();

  std::ifstream input(in, std::ios::binary);
  if (!input) return Fail(in + ": cannot open the file");
  std::ostringstream data;
  data << input.rdbuf();
  if (input.bad()) return Fail(in + ": read error");
  std::string converted;
  try {
    const vcl::TFormObject tree = vcl::ParseFormData(data.str(), in);
    converted = to == "text" ? vcl::FormToText(tree) : vcl::FormToBinary(tree);
  } catch (const vcl::Exception& e) {
    return Fail(e.what());
  }
  std::ofstream output(out, std::ios::binary | std::ios::trunc);
  if (!output) return Fail(out + ": cannot create the file");
  output.write(converted.data(), std::streamsize(converted.size()));
  output.close();
  if (!output) return Fail(out + ": write error");
  return 0;
}
