// The engine's C interface for engine.js. The script's sources and sinks
// are reached through Module.pbxHost (set by engine.js); what the engine
// answers is JSON, left in one buffer (pbx_result) until the next call.
// Strings come in as UTF-8 in buffers the script allocates; lists of them
// as NUL-terminated strings one after another.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/engine/web_engine.h"

namespace {

using pbx::Language;
using pbx::web::Host;

// The sink's calls may answer with a promise (the browser's writers are
// asynchronous): the module then sleeps (Asyncify) until it settles, so
// that an entry's bytes go out in chunks as they are read, never gathered
// whole. A plain answer goes on at once.
// clang-format off
EM_JS(double, js_read, (int source, double offset, void* data, double n), {
  return Module.pbxHost.read(source, offset, data, n);
});
EM_JS(int, js_create, (int sink, const char* path, int length, int exclusive), {
  return Module.pbxHost.create(sink, path, length, exclusive);
});
EM_JS(int, js_write, (int sink, int file, const void* data, double n), {
  return Asyncify.handleSleep((wakeUp) => Module.pbxHost.settle(Module.pbxHost.write(sink, file, data, n), wakeUp));
});
EM_JS(int, js_close, (int sink, int file), {
  return Asyncify.handleSleep((wakeUp) => Module.pbxHost.settle(Module.pbxHost.close(sink, file), wakeUp));
});
EM_JS(int, js_abort, (int sink, int file), {
  return Asyncify.handleSleep((wakeUp) => Module.pbxHost.settle(Module.pbxHost.abort(sink, file), wakeUp));
});
EM_JS(int, js_stop_requested, (int sink), {
  return Module.pbxHost.stopRequested(sink);
});
// clang-format on

class ScriptHost : public Host {
 public:
  int64_t Read(int source, int64_t offset, void* data, size_t n) override {
    return static_cast<int64_t>(
        js_read(source, static_cast<double>(offset), data, static_cast<double>(n)));
  }
  int Create(int sink, const std::string& path, bool exclusive) override {
    return js_create(sink, path.data(), static_cast<int>(path.size()), exclusive ? 1 : 0);
  }
  bool Write(int sink, int file, const void* data, size_t n) override {
    return js_write(sink, file, data, static_cast<double>(n)) != 0;
  }
  bool Close(int sink, int file) override { return js_close(sink, file) != 0; }
  void Abort(int sink, int file) override { js_abort(sink, file); }
  bool StopRequested(int sink) override { return js_stop_requested(sink) != 0; }
};

ScriptHost host;
std::string result;
int last_id = 0;
std::map<int, std::unique_ptr<pbx::web::Session>> sessions;
std::map<int, std::pair<int, std::unique_ptr<pbx::web::Run>>> runs;  // session, run

Language LanguageOf(int language) {
  return language == 1 ? Language::kJapanese : Language::kEnglish;
}

int Answer(std::string json) {
  result = std::move(json);
  return static_cast<int>(result.size());
}

std::vector<std::string> Strings(const char* data, int length) {
  std::vector<std::string> strings;
  for (int i = 0; i < length;) {
    std::string s(data + i);
    i += static_cast<int>(s.size()) + 1;
    strings.push_back(std::move(s));
  }
  return strings;
}

pbx::web::Session* SessionOf(int id) {
  const auto it = sessions.find(id);
  return it == sessions.end() ? nullptr : it->second.get();
}

// files: source number, size and name of each file, as strings.
std::vector<pbx::web::Source> SourcesOf(const char* files, int length) {
  const std::vector<std::string> s = Strings(files, length);
  std::vector<pbx::web::Source> sources;
  for (size_t i = 0; i + 2 < s.size(); i += 3)
    sources.push_back(
        {std::atoi(s[i].c_str()), std::strtoll(s[i + 1].c_str(), nullptr, 10), s[i + 2]});
  return sources;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pbx_result() { return result.data(); }
EMSCRIPTEN_KEEPALIVE int pbx_result_length() { return static_cast<int>(result.size()); }

EMSCRIPTEN_KEEPALIVE int pbx_info() { return Answer(pbx::web::InfoJson()); }

EMSCRIPTEN_KEEPALIVE int pbx_messages(int language) {
  return Answer(pbx::web::MessagesJson(LanguageOf(language)));
}

// strings: the key, then name and value of each placeholder.
EMSCRIPTEN_KEEPALIVE int pbx_format(int language, const char* strings, int length) {
  const std::vector<std::string> s = Strings(strings, length);
  if (s.empty()) return Answer("");
  std::vector<std::pair<std::string, std::string>> args;
  for (size_t i = 1; i + 1 < s.size(); i += 2) args.emplace_back(s[i], s[i + 1]);
  return Answer(pbx::web::Format(s[0], LanguageOf(language), args));
}

// A session's number (above 0), or 0 with the error's JSON as the result.
EMSCRIPTEN_KEEPALIVE int pbx_open(int source, double size, const char* name, int code_page,
                                  int language) {
  if (auto refusal = pbx::web::UnknownCodePageJson(code_page, LanguageOf(language))) {
    Answer(std::move(*refusal));
    return 0;
  }
  pbx::Error error;
  const auto page = static_cast<pbx::CodePage>(code_page);
  std::unique_ptr<pbx::web::Session> session =
      pbx::web::Session::Open(host, {source, static_cast<int64_t>(size), name}, page, &error);
  if (!session) {
    Answer(pbx::web::ErrorJson(error, LanguageOf(language), page));
    return 0;
  }
  sessions[++last_id] = std::move(session);
  return last_id;
}

EMSCRIPTEN_KEEPALIVE int pbx_count(int id) {
  pbx::web::Session* session = SessionOf(id);
  return session ? session->directory().count() : 0;
}

EMSCRIPTEN_KEEPALIVE int pbx_entries(int id, int language) {
  pbx::web::Session* session = SessionOf(id);
  return Answer(session ? session->EntriesJson(LanguageOf(language)) : "[]");
}

EMSCRIPTEN_KEEPALIVE int pbx_damage(int id, int language) {
  pbx::web::Session* session = SessionOf(id);
  return Answer(session ? session->DamageJson(LanguageOf(language)) : "null");
}

// Writes one byte per entry into chosen.
EMSCRIPTEN_KEEPALIVE void pbx_match(int id, const char* includes, int includes_length,
                                    const char* excludes, int excludes_length, uint8_t* chosen) {
  pbx::web::Session* session = SessionOf(id);
  if (!session) return;
  const std::vector<uint8_t> match =
      session->Match(Strings(includes, includes_length), Strings(excludes, excludes_length));
  std::copy(match.begin(), match.end(), chosen);
}

// existing: 0 replace, 1 keep (the entry fails), 2 skip quietly.
EMSCRIPTEN_KEEPALIVE int pbx_extract(int id, int sink, const uint8_t* chosen, int keep_going,
                                     int existing) {
  pbx::web::Session* session = SessionOf(id);
  if (!session) return 0;
  std::vector<uint8_t> flags(chosen, chosen + session->directory().count());
  runs[++last_id] = {id, session->Extract(sink, std::move(flags), keep_going != 0,
                                          static_cast<pbx::ExistingFiles>(existing))};
  return last_id;
}

EMSCRIPTEN_KEEPALIVE int pbx_step(int run, int language) {
  const auto it = runs.find(run);
  if (it == runs.end()) return Answer("{\"done\":true,\"events\":[]}");
  return Answer(it->second.second->StepJson(LanguageOf(language)));
}

EMSCRIPTEN_KEEPALIVE void pbx_stop(int run) {
  if (const auto it = runs.find(run); it != runs.end()) it->second.second->Stop();
}

EMSCRIPTEN_KEEPALIVE void pbx_end_run(int run) { runs.erase(run); }

EMSCRIPTEN_KEEPALIVE int pbx_patch(int id, int sink, const char* files, int length, int add,
                                   int language) {
  pbx::web::Session* session = SessionOf(id);
  if (!session) return Answer("null");
  return Answer(session->Patch(SourcesOf(files, length), add != 0, sink, LanguageOf(language)));
}

// The bound on the 0xFF the session's saves and patches write, in bytes
// (a double: JavaScript's numbers hold every size an archive can lack).
EMSCRIPTEN_KEEPALIVE void pbx_set_max_fill(int id, double bytes) {
  pbx::web::Session* session = SessionOf(id);
  if (session && bytes >= 0) session->set_max_fill(static_cast<int64_t>(bytes));
}

// What pbx_patch would refuse, with nothing written.
EMSCRIPTEN_KEEPALIVE int pbx_check_patch(int id, const char* files, int length, int add,
                                         int language) {
  pbx::web::Session* session = SessionOf(id);
  if (!session) return Answer("null");
  return Answer(session->CheckPatch(SourcesOf(files, length), add != 0, LanguageOf(language)));
}

// Ends the session and its runs.
EMSCRIPTEN_KEEPALIVE void pbx_close(int id) {
  std::erase_if(runs, [id](const auto& run) { return run.second.first == id; });
  sessions.erase(id);
}

}  // extern "C"
