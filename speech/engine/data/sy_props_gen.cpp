// Build-time generator of sy_props.inc: reads props.txt (UTF-8 lines
// "Name<TAB>text", '#' comments) and writes one SY_PROP(Name, "...") a line
// with the text converted to GBK by ICU, every byte as an octal escape.
//   sy_props_gen props.txt sy_props.inc
#include "speech/engine/data/sy_gen_util.h"

int main(int argc, char **argv)
{
    return syGen_Main(argc, argv, "sy_props_gen", "props.txt", "sy_props.inc",
                      "expected Name<TAB>text convertible to GBK",
                      [](const std::string &line, std::ostringstream &text) {
                          const size_t tab = line.find('\t');
                          std::string gbk;
                          if (tab == std::string::npos || tab == 0 ||
                              !syGen_Convert("GBK", line.substr(tab + 1), &gbk))
                              return false;
                          text << "SY_PROP(" << line.substr(0, tab) << ", \"";
                          syGen_AppendOctal(text, gbk);
                          text << "\")\n";
                          return true;
                      });
}
