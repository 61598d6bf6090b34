/*
 * Sorts a failed run into a kind and the action that goes with it, and words both for the
 * operator. ClassifyFailure chooses the kind, Kind attaches the action, and the text functions
 * later translate the stored keys. The keys are compared as plain text, so a kind renamed in one
 * place must be renamed in Kind, TransferKind and the label table alike.
 */
#include "production/FailureKind.h"

#include "i18n/Translate.h"

namespace qx {
namespace {

// A kind not named here, such as "file_fault" or a newly added one, falls to the engineer.
FailureKind Kind(const char* failure) {
  const std::string kind = failure;
  if (kind == "vanished" || kind == "timed_out" || kind == "open_failed" || kind == "stopped")
    return {kind, "reseat_retry"};
  if (kind == "refused" || kind == "checksum_mismatch") return {kind, "set_aside"};
  return {kind, "call_engineer"};
}

const char* TransferKind(const TransferFailure& transfer) {
  switch (transfer.status) {
    case TransferStatus::Refused: return "refused";
    case TransferStatus::Vanished: return "vanished";
    case TransferStatus::TimedOut: return "timed_out";
    case TransferStatus::NotOpen: return "open_failed";
    default: return "error";
  }
}

struct FailureLabel {
  const char* failure;
  const char* text;
};

// The texts are only marked for translation here; FailureText calls Tr at each lookup.
constexpr FailureLabel kFailureLabels[] = {
    {"refused", QX_TRANSLATE_NOOP("FailureKind", "板子拒收数据")},
    {"vanished", QX_TRANSLATE_NOOP("FailureKind", "板子断开了")},
    {"timed_out", QX_TRANSLATE_NOOP("FailureKind", "板子没有回应")},
    {"checksum_mismatch", QX_TRANSLATE_NOOP("FailureKind", "校验和不一致")},
    {"open_failed", QX_TRANSLATE_NOOP("FailureKind", "打不开板子")},
    {"file_fault", QX_TRANSLATE_NOOP("FailureKind", "文件有问题")},
    {"job_fault", QX_TRANSLATE_NOOP("FailureKind", "芯片与任务不符")},
    {"stopped", QX_TRANSLATE_NOOP("FailureKind", "烧录被中止")},
    {"error", QX_TRANSLATE_NOOP("FailureKind", "工作站出错")},
};

}  // namespace

// How the run ended outranks the facts, so a stopped run with a refused transfer is still
// "stopped". Differing checksums come before the transfer, the same order DescribeFailure uses, so
// kind and detail name one cause.
FailureKind ClassifyFailure(const FailureFacts& facts, FailureEnd end) {
  if (end == FailureEnd::Stopped) return Kind("stopped");
  if (end == FailureEnd::Error) return Kind("error");
  if (!facts.opened) return Kind("open_failed");
  if (facts.crcWritten && facts.crcRead && *facts.crcWritten != *facts.crcRead) return Kind("checksum_mismatch");
  if (facts.transfer) return Kind(TransferKind(*facts.transfer));
  // Nothing reached the board: its chip does not take what the job fixes, or a file was refused.
  return Kind(facts.jobMismatch ? "job_fault" : "file_fault");
}

std::string ActionText(const std::string& action) {
  if (action == "reseat_retry") return Tr("FailureKind", "重新插好板子，再烧一次");
  if (action == "set_aside") return Tr("FailureKind", "把板子放到一边");
  if (action == "call_engineer") return Tr("FailureKind", "请叫线上工程师");
  return {};
}

std::string FailureText(const std::string& failure) {
  for (const auto& label : kFailureLabels)
    if (failure == label.failure) return Tr("FailureKind", label.text);
  return failure;
}

std::string PassText(bool verified) {
  return verified ? Tr("FailureKind", "已回读，校验一致") : Tr("FailureKind", "已写入，未回读");
}

}  // namespace qx
