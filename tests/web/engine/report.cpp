// Prints what the web page's engine (web/engine/web_engine.h) answers for
// archives: the open's error or the directory, its damage, every event of
// an extraction of all entries with the path, size and a hash of each
// file, then a patch that replaces the first entry and adds a file. Built
// natively and in WebAssembly, the two outputs must be the same byte for
// byte: outcome, names and bytes.
//
//   web_engine_report OUTPUT FILE...        each FILE
//   web_engine_report OUTPUT --prefixes FILE  every prefix of FILE, the
//                                             empty one and FILE included
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "web/engine/web_engine.h"

namespace {

using pbx::web::Host;
using pbx::web::Source;

// A file as written: its size and FNV-1a hash (64 bits: enough to tell
// two files apart, the same everywhere), not its bytes, which can be
// tens of MiB of 0xFF for a hostile directory.
struct Written {
  std::string path;
  uint64_t size = 0;
  uint64_t hash = 0xcbf29ce484222325u;

  void Add(const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i)
      hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3u;
    size += n;
  }
};

// A patch writes every entry's bytes, 0xFF for those the archive lacks,
// without the extraction's bound: one is made only of archives whose
// entries hold at most this much.
constexpr int64_t kMaxPatched = int64_t{64} << 20;

// Sources in memory; each file closed is told in the report.
class MemoryHost : public Host {
 public:
  explicit MemoryHost(std::string* out) : out_(*out) {}

  int AddSource(std::string bytes) {
    sources_[++last_] = std::move(bytes);
    return last_;
  }
  int64_t Read(int source, int64_t offset, void* data, size_t n) override {
    const std::string& bytes = sources_.at(source);
    if (offset < 0) return -1;
    if (offset >= static_cast<int64_t>(bytes.size())) return 0;
    const size_t got = std::min(n, bytes.size() - static_cast<size_t>(offset));
    std::memcpy(data, bytes.data() + offset, got);
    return static_cast<int64_t>(got);
  }
  int Create(int, const std::string& path, bool) override {
    files_[++last_] = {path};
    return last_;
  }
  bool Write(int, int file, const void* data, size_t n) override {
    files_.at(file).Add(data, n);
    return true;
  }
  bool Close(int, int file) override {
    const Written& written = files_.at(file);
    char line[64];
    std::snprintf(line, sizeof line, " %llu %016llx\n",
                  static_cast<unsigned long long>(written.size),
                  static_cast<unsigned long long>(written.hash));
    out_ += "file " + written.path + line;
    files_.erase(file);
    return true;
  }
  void Abort(int, int file) override {
    out_ += "abort " + files_.at(file).path + "\n";
    files_.erase(file);
  }

 private:
  std::string& out_;
  std::map<int, std::string> sources_;
  std::map<int, Written> files_;
  int last_ = 0;
};

void Report(const std::string& label, const std::string& bytes, std::string* out) {
  MemoryHost host(out);
  const pbx::Language en = pbx::Language::kEnglish;
  *out += "== " + label + "\n";
  const Source source{host.AddSource(bytes), static_cast<int64_t>(bytes.size()), "game.pbx"};
  pbx::Error error;
  auto session = pbx::web::Session::Open(host, source, pbx::CodePage::k932, &error);
  if (!session) {
    *out += "open " + pbx::web::ErrorJson(error, en, pbx::CodePage::k932) + "\n";
    return;
  }
  *out += "entries " + session->EntriesJson(en) + "\n";
  *out += "damage " + session->DamageJson(en) + "\n";
  const std::vector<uint8_t> all(session->directory().entries.size(), 1);
  auto run = session->Extract(0, all, true, pbx::ExistingFiles::kReplace);
  for (;;) {
    const std::string step = run->StepJson(en);
    *out += "step " + step + "\n";
    if (step.starts_with("{\"done\":true")) break;
  }
  int64_t total = 0;
  for (const pbx::ArchiveEntry& e : session->directory().entries) total += std::max(e.Size, 0);
  if (total > kMaxPatched) {
    *out += "patch skipped: " + std::to_string(total) + " bytes\n";
    return;
  }
  // The first entry's name (as it would be typed) replaced, one added.
  std::vector<Source> files;
  if (!session->directory().entries.empty()) {
    const std::string& name = session->directory().entries[0].Name;
    files.push_back({host.AddSource("patched"), 7, pbx::NameToUtf8(name, pbx::CodePage::k932)});
  }
  files.push_back({host.AddSource(std::string(70000, 'n')), 70000, "new.bin"});
  *out += "patch " + session->Patch(files, true, 0, en) + "\n";
}

bool ReadFile(const char* path, std::string* bytes) {
  std::FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes->append(buffer, got);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: web_engine_report OUTPUT [--prefixes] FILE...\n");
    return 2;
  }
  const bool prefixes = std::strcmp(argv[2], "--prefixes") == 0;
  std::string out;
  for (int i = prefixes ? 3 : 2; i < argc; ++i) {
    std::string bytes;
    if (!ReadFile(argv[i], &bytes)) {
      std::fprintf(stderr, "web_engine_report: cannot read %s\n", argv[i]);
      return 1;
    }
    const char* name = std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i];
    if (!prefixes) {
      Report(name, bytes, &out);
      continue;
    }
    for (size_t size = 0; size <= bytes.size(); ++size)
      Report(std::string(name) + " cut at " + std::to_string(size), bytes.substr(0, size), &out);
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
