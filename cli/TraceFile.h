#pragma once
// The --trace file of one command: opened when the command first talks to a
// board, and checked when the command has ended, so that a trace that could
// not be written whole (a full disk, /dev/full) fails the command.
#include <fstream>
#include <memory>
#include <string>

#include "usb/TraceWriter.h"

namespace qx::cli {

class TraceFile {
 public:
  explicit TraceFile(std::string path) : m_path(std::move(path)) {}
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // The sink to record into, opening the file on first use; null after
  // printing why when it cannot be opened.
  ITraceSink* Sink();
  // Writes out what is buffered and closes the file; false after printing why
  // when any of the trace was lost.
  bool Close();

 private:
  std::string m_path;
  std::ofstream m_file;
  std::unique_ptr<TraceWriter> m_writer;
};

}  // namespace qx::cli
