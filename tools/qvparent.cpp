// Stand-in for a parent menu program: makes a global-variable block for an
// operator, starts a program with the "ZVGV" hand-over argument after the
// program's own arguments, waits for it and removes the block.
//
//   qvparent [--name NAME] [--level N] [--pascal] -- PROGRAM [ARGS...]
//
// --pascal writes the block's texts length-prefixed (format flag 'P'), as
// programs that keep counted strings do.  Exits with the program's exit code,
// 2 for bad usage, 3 when the block or the program cannot be started.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/global_block.h"
#include "platform/shared_block.h"
#include "util/version.h"

namespace {

// After a successful ParseOptions, command holds at least the program's name, name has at most 8
// characters and level lies in 0 to 9.
struct Options {
  std::string name = "OPERATOR";
  int level = 0;
  bool pascal = false;
  std::vector<std::string> command;
};

int Usage() {
  std::fprintf(stderr,
               "usage: qvparent [--name NAME] [--level 0-9] [--pascal] -- PROGRAM [ARGS...]\n");
  return 2;
}

// An option that needs a value but stands last fails its i + 1 test and falls through to the final
// else, so it is refused like an unknown one.
bool ParseOptions(int argc, char** argv, Options& options) {
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (option == "--pascal") {
      options.pascal = true;
    } else if (option == "--name" && i + 1 < argc) {
      options.name = argv[++i];
    } else if (option == "--level" && i + 1 < argc) {
      char* end = nullptr;
      const long level = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || level < 0 || level > 9) return false;
      options.level = static_cast<int>(level);
    } else {
      return false;
    }
  }
  // The first ++i steps over "--". Without a "--" i already equals argc, so nothing is collected
  // and the empty command makes the parse fail.
  for (++i; i < argc; ++i) options.command.push_back(argv[i]);
  return !options.command.empty() && options.name.size() <= 8;
}

// limit is the whole field in bytes, at least 1, and covers the length byte or the closing NUL, so
// at most limit - 1 characters are kept. Clearing the field first supplies that NUL. With pascal,
// "ANNA" becomes 4, A, N, N, A and then zeros; the single length byte needs a limit of no more
// than 256.
void WriteText(uint8_t* block, int offset, int limit, const std::string& text, bool pascal) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(limit - 1));
  std::memset(block + offset, 0, static_cast<std::size_t>(limit));
  if (pascal) {
    block[offset] = static_cast<uint8_t>(length);
    std::memcpy(block + offset + 1, text.data(), length);
  } else {
    std::memcpy(block + offset, text.data(), length);
  }
}

void FillBlock(uint8_t* block, const Options& options) {
  std::memcpy(block, qv::kGlobalBlockName, std::strlen(qv::kGlobalBlockName) + 1);
  // Stored lowest byte first, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i)
    block[qv::kBlockSizeOffset + i] = static_cast<uint8_t>(qv::kGlobalBlockSize >> (8 * i));
  WriteText(block, qv::kOperatorNameOffset, qv::kOperatorNameLimit, options.name, options.pascal);
  WriteText(block, qv::kProgramNameOffset, qv::kProgramNameLimit, "QVPARENT", options.pascal);
  block[qv::kAccessLevelOffset] = static_cast<uint8_t>(options.level);
  WriteText(block, qv::kMakerTextOffset, qv::kMakerTextLimit, "Morvane Systems Associates",
            options.pascal);
  WriteText(block, qv::kFurtherTextOffset, qv::kFurtherTextLimit, "", options.pascal);
  // Has to agree with the pascal flag passed to WriteText above, since it records which of the two
  // layouts the texts have.
  block[qv::kTextFormatOffset] = options.pascal ? 'P' : 'C';
}

int RunChild(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // The pointers refer into command's own strings, so command must stay unchanged until execvp has
  // used them.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) {
    // execvp returns only on failure. _exit then ends the child without returning into main, where
    // it would detach and remove the block as well; the parent sees exit code 127.
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  int status = 0;
  pid_t waited;
  // A signal can interrupt the wait before the child ends, so EINTR means wait again.
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A child killed by a signal has no exit code and gives 3.
  return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(
          argc, argv, "qvparent",
          "usage: qvparent [--name NAME] [--level N] [--pascal] -- PROGRAM [ARGS...]\n"
          "Starts PROGRAM as a parent menu program would, handing over an operator block.\n"))
    return 0;
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();

  std::random_device random;
  uint32_t tag = 0;
  uint8_t* block = nullptr;
  // Each failed creation is retried under a fresh random tag, 16 times at most.
  for (int attempt = 0; attempt < 16 && block == nullptr; ++attempt) {
    tag = random();
    block = static_cast<uint8_t*>(qv::platform::CreateSharedBlock(tag, qv::kGlobalBlockSize));
  }
  if (block == nullptr) {
    std::fprintf(stderr, "qvparent: cannot make the shared block\n");
    return 3;
  }
  FillBlock(block, options);

  options.command.push_back(qv::kHandOverPrefix + qv::EncodeBlockAddress(tag));
  // The block is filled before the child starts and removed only after RunChild has finished
  // waiting for it.
  const int result = RunChild(options.command);
  qv::platform::DetachSharedBlock(block, qv::kGlobalBlockSize);
  qv::platform::RemoveSharedBlock(tag);
  return result;
}
