// hscompare-completion: writes the bash completion of hscompare, made from the program's option
// table, to the file it is given. The build runs it; it is not installed.
//
//   hscompare-completion OUTPUT
#include <cstdio>
#include <string>

#include "run/command_line_options.h"

namespace {

using hscompare::CommandLineOption;
using hscompare::commandLineOptions;
using hscompare::OptionValue;

// The forms of the options that take `value`, as case patterns ("-z|--zone"); empty for none.
std::string formsTaking(OptionValue value) {
  std::string forms;
  for (const CommandLineOption& o : commandLineOptions) {
    if (o.value != value) continue;
    if (!forms.empty()) forms += '|';
    if (o.letter != 0) forms += std::string("-") + o.letter + "|";
    forms += "--" + std::string(o.name);
  }
  return forms;
}

// Every form of every option, as the completion offers them; a long option that takes a value
// is offered with its '='.
std::string allForms() {
  std::string forms;
  for (const CommandLineOption& o : commandLineOptions) {
    if (!forms.empty()) forms += ' ';
    forms += "--" + std::string(o.name) + (o.value != OptionValue::none ? "=" : "");
    if (o.letter != 0) forms += std::string(" -") + o.letter;
  }
  return forms;
}

// A case arm for the options that take `value`, or nothing when none does.
std::string caseArm(OptionValue value, const std::string& action) {
  const std::string forms = formsTaking(value);
  if (forms.empty()) return "";
  return "        " + forms + ")\n            " + action + "\n            return 0 ;;\n";
}

std::string script() {
  return "# bash completion for hscompare(1): its options, and file names for the NODELIST and\n"
         "# the options that name a file. Made from the program's option table.\n"
         "\n"
         "_hscompare_files()\n"
         "{\n"
         "    local IFS=$'\\n'\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    COMPREPLY=($(compgen -f -- \"$1\"))\n"
         "}\n"
         "\n"
         "_hscompare()\n"
         "{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev= prefix= i\n"
         "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "    # --output=FILE: bash splits the word at the '=' unless COMP_WORDBREAKS lacks it.\n"
         "    if [[ $cur == = ]]; then\n"
         "        cur=\n"
         "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
         "    elif [[ $cur == --*=* ]]; then\n"
         "        prev=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
         "    fi\n"
         "    case $prev in\n" +
         caseArm(OptionValue::number, "COMPREPLY=()") + caseArm(OptionValue::word, "COMPREPLY=()") +
         caseArm(OptionValue::file,
                 "_hscompare_files \"$cur\"\n"
                 "            COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")") +
         "    esac\n"
         "    # After '--' every word is the NODELIST.\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
         "            _hscompare_files \"$cur\"\n"
         "            return 0\n"
         "        fi\n"
         "    done\n"
         "    if [[ $cur == -?* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         allForms() +
         "' -- \"$cur\"))\n"
         "        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace "
         "2>/dev/null\n"
         "        return 0\n"
         "    fi\n"
         "    _hscompare_files \"$cur\"\n"
         "}\n"
         "complete -F _hscompare hscompare\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hscompare-completion OUTPUT\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string text = script();
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
