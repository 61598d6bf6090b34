/*
 * Renders the command line as roff fragments for a page assembled elsewhere. RoffText() escapes
 * prose and RoffLiteral() builds on it for what the user types; Bold() and Italic() wrap the
 * latter. TaggedParagraphs() is shared by the global options, the commands and their subcommands,
 * so an option looks the same wherever it is listed. The last three functions take their content
 * from fixed tables, not from the parser.
 */
#include "cli/docs/ManSections.h"

#include <CLI/CLI.hpp>
#include <cctype>

#include "cli/HelpNotes.h"
#include "cli/docs/OptionFacts.h"

namespace qx::cli::docs {
namespace {

// The closing \fR returns to the roman font; without it the bold would run on into the text that
// follows.
std::string Bold(std::string_view text) { return "\\fB" + RoffLiteral(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + RoffLiteral(text) + "\\fR"; }

// The help texts are fragments ("the firmware file"); the page wants sentences.
std::string Sentence(std::string text) {
  // front() and back() below need a text that is not empty.
  if (text.empty()) return text;
  text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
  if (text.back() != '.') text += '.';
  return RoffText(text);
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : separator) + part;
  return joined;
}

// "--mem SIZE" as the synopsis and the tags show it; an argument is its name.
std::string Usage(const OptionFacts& option, bool allNames) {
  if (option.argument) return Italic(option.valueName);
  std::vector<std::string> names;
  for (const auto& name : option.names) names.push_back(Bold(name));
  // The tags list each name, the synopsis only the last one. An option that is not an argument
  // must therefore have at least one name.
  std::string usage = allNames ? Join(names, ", ") : names.back();
  if (!option.valueName.empty()) usage += " " + Italic(option.valueName);
  return usage;
}

std::string SynopsisItem(const OptionFacts& option) {
  const std::string usage = Usage(option, false);
  const std::string more = option.repeatable ? "..." : "";
  // Brackets mark what may be left out, and the dots stand outside them: an optional repeatable
  // item reads [item]..., a required one item... without brackets.
  return option.required ? usage + more : "[" + usage + "]" + more;
}

std::string TaggedParagraphs(const std::vector<OptionFacts>& options) {
  std::string roff;
  for (const auto& option : options) {
    // .TP takes the whole next line as the tag, so the usage must stay on one line and the
    // description start on the following one.
    roff += ".TP\n" + Usage(option, true) + "\n" + Sentence(option.description) + "\n";
    std::vector<std::string> choices;
    for (const auto& choice : option.choices) choices.push_back(RoffLiteral(choice));
    if (!choices.empty()) roff += Italic(option.valueName) + " is one of " + Join(choices, ", ") + ".\n";
    for (const auto& limit : option.limits) roff += Italic(option.valueName) + ": " + RoffText(limit) + ".\n";
    // An argument is left out here; the missing brackets in the synopsis already show that it is
    // required.
    if (option.required && !option.argument) roff += "Required.\n";
  }
  return roff;
}

}  // namespace

std::string RoffText(std::string_view text) {
  std::string roff;
  bool lineStart = true;
  for (const char c : text) {
    // A dot or an apostrophe at the start of a line would make roff read the line as a request.
    // The zero-width \& in front prevents that: ".conf" becomes "\&.conf". The start of the text
    // counts as a line start, since the result may be placed there.
    if (lineStart && (c == '.' || c == '\'')) roff += "\\&";
    roff += c == '\\' ? std::string("\\e") : std::string(1, c);
    lineStart = c == '\n';
  }
  return roff;
}

std::string RoffLiteral(std::string_view text) {
  std::string roff;
  // Hyphens come second: done first, their new backslashes would be escaped again by RoffText().
  // "--mem" ends as "\-\-mem".
  for (const char c : RoffText(text)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

std::string ManSynopsis(const CLI::App& app) {
  const std::string program = Bold(app.get_name());
  std::string roff = program + " " + Bold("--help") + " | " + Bold("--version") + "\n";
  for (const CLI::App* command : CommandsOf(app)) {
    // The .br puts each command on a line of its own; otherwise roff would fill them into one
    // paragraph.
    roff += ".br\n" + program + " [" + Italic("global options") + "] " + Bold(command->get_name());
    for (const auto& option : ShownOptions(*command)) roff += " " + SynopsisItem(option);
    roff += "\n";
  }
  return roff;
}

std::string ManGlobalOptions(const CLI::App& app) { return TaggedParagraphs(ShownOptions(app)); }

std::string ManCommands(const CLI::App& app) {
  std::string roff;
  for (const CLI::App* command : CommandsOf(app)) {
    roff += ".SS " + RoffLiteral(command->get_name()) + "\n" + Sentence(command->get_description()) + "\n";
    roff += TaggedParagraphs(ShownOptions(*command));
    // A command of commands (job, service): each of them under its full name.
    for (const CLI::App* sub : CommandsOf(*command)) {
      roff += ".SS " + RoffLiteral(command->get_name() + " " + sub->get_name()) + "\n" +
              Sentence(sub->get_description()) + "\n";
      roff += TaggedParagraphs(ShownOptions(*sub));
    }
  }
  return roff;
}

std::string ManExitStatus() {
  std::string roff;
  for (const auto& note : kExitStatusNotes)
    roff += ".TP\n.B " + std::to_string(note.status) + "\n" + Sentence(note.meaning) + "\n";
  return roff;
}

std::string ManBoardExamples() {
  // .nf stops roff from joining the lines, so each example stays on its own. The closing .fi and
  // .RE undo the two requests in reverse order.
  std::string roff = ".RS\n.nf\n";
  for (const char* example : kBoardExamples) roff += RoffLiteral(example) + "\n";
  return roff + ".fi\n.RE\n";
}

std::string ManEvents() {
  std::string roff;
  // The names go in unescaped, so the table must hold none with a backslash. They form one
  // comma-separated sentence.
  for (const char* name : kEventNames) roff += (roff.empty() ? "" : ", ") + std::string("\\fB") + name + "\\fR";
  return roff + ".\n";
}

}  // namespace qx::cli::docs
