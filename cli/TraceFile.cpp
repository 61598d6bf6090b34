/*
 * Ties the trace file to its first use: m_writer exists only once the file is open, so Sink()
 * hands out the same writer again and Close() knows whether there is anything to check.
 */
#include "cli/TraceFile.h"

#include <iostream>

#include "platform/FileAccess.h"

namespace qx::cli {

ITraceSink* TraceFile::Sink() {
  if (m_writer) return m_writer.get();
  // Binary: the same bytes on every platform, "\n" ending each line.
  m_file.open(NativePath(m_path), std::ios::out | std::ios::trunc | std::ios::binary);
  // m_writer stays null here, so a later call tries to open the file again.
  if (!m_file) {
    std::cerr << "qxprog: cannot write the trace file " << m_path << "\n";
    return nullptr;
  }
  m_writer = std::make_unique<TraceWriter>(m_file);
  return m_writer.get();
}

bool TraceFile::Close() {
  if (!m_writer) return true;
  m_file.flush();
  // Read before close(), which can fail by itself and is checked separately below.
  const bool written = m_file.good();
  m_file.close();
  if (written && !m_file.fail()) return true;
  std::cerr << "qxprog: cannot write the trace file " << m_path << ": the trace is incomplete\n";
  return false;
}

}  // namespace qx::cli
