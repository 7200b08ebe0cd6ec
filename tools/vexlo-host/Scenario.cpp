#include "tools/vexlo-host/Scenario.h"
#include "platform/godot/gd_host_helpers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vexlo_host {
namespace {

// Splits on blanks outside quotes and brackets.
std::vector<std::string> tokenize(const std::string &line) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool in_str = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_str) {
            cur += c;
            if (c == '\\' && i + 1 < line.size()) cur += line[++i];
            else if (c == '"') in_str = false;
            continue;
        }
        if (c == '"') { in_str = true; cur += c; continue; }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if ((c == ' ' || c == '\t') && depth <= 0) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// A notification by its name, with or without "NOTIFICATION_" (APPLICATION_PAUSED), or by its number.
bool notification_code(const std::string &text, int &out) {
    static const struct {
        const char *name;
        int what;
    } kNames[] = {
        {"PREDELETE", Object::NOTIFICATION_PREDELETE},
        {"WM_CLOSE_REQUEST", Node::NOTIFICATION_WM_CLOSE_REQUEST},
        {"APPLICATION_RESUMED", Node::NOTIFICATION_APPLICATION_RESUMED},
        {"APPLICATION_PAUSED", Node::NOTIFICATION_APPLICATION_PAUSED},
        {"APPLICATION_FOCUS_IN", Node::NOTIFICATION_APPLICATION_FOCUS_IN},
        {"APPLICATION_FOCUS_OUT", Node::NOTIFICATION_APPLICATION_FOCUS_OUT},
    };
    const std::string name = text.rfind("NOTIFICATION_", 0) == 0 ? text.substr(13) : text;
    for (const auto &n : kNames)
        if (name == n.name) { out = n.what; return true; }
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return true;
}

struct Runner {
    Host &host;
    std::string name;
    int failures = 0;
    int checks = 0; // expectations evaluated
    int line_no = 0;
    std::map<std::string, ObjectID> objects;
    std::vector<ObjectID> made;
    std::map<std::string, std::shared_ptr<SignalRecorder>> recorders;
    size_t error_mark = 0;

    explicit Runner(Host &h) : host(h) {}

    void fail(const std::string &msg) {
        ++failures;
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%d: FAILED: %s\n", name.c_str(), line_no, msg.c_str());
        std::fflush(stderr);
    }
    // A count: digits only. Anything else fails the line instead of counting as 0.
    bool count(const std::string &cmd, const std::string &text, size_t &out) {
        bool digits = !text.empty() && text.size() <= 9;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            fail("'" + cmd + "' needs a count (a whole number), not '" + text + "'");
            return false;
        }
        out = (size_t)std::stoul(text);
        return true;
    }
    Object *resolve(const std::string &n) {
        auto it = objects.find(n);
        if (it != objects.end()) {
            Object *o = (Object *)internal::gdx.object_get_instance_from_id(it->second.get_id());
            if (o) return o;
        }
        if (n == "root") return host.root();
        if (Object *s = host.singleton(n)) return s;
        return node_by_path(n);
    }
    // A node of the tree named by its path: from the root ("Main/Player", the current scene's
    // root first) or whole ("/root/Main/Player").
    Node *node_by_path(const std::string &n) const {
        if (n.empty() || n[0] == '@' || !host.root()) return nullptr;
        return host.root()->get_node_or_null(NodePath(String::utf8(n.c_str())));
    }
    bool value(const std::string &text, Variant &out) {
        String err;
        ObjectResolver r = [this](const String &n) { return resolve(host::std_utf8(n)); };
        if (!parse_variant(String::utf8(text.c_str()), out, err, r)) {
            fail("bad literal '" + text + "': " + host::std_utf8(err));
            return false;
        }
        return true;
    }
    bool args_from(const std::vector<std::string> &t, size_t from, std::vector<Variant> &out) {
        for (size_t i = from; i < t.size(); ++i) {
            Variant v;
            if (!value(t[i], v)) return false;
            out.push_back(v);
        }
        return true;
    }
    // What the scenario made and nothing else owns would outlive it with nothing left to name it:
    // nodes outside the tree (never added, removed, or refused a parent that does not exist), and
    // the host's own objects that are not nodes, unless a reference holds them. Freed when the
    // scenario ends, while their classes are still loaded; nodes in the tree belong to the scene.
    // Other objects of the extension's classes stay: the extension may hold them (a cookie), so
    // freeing them is the scenario's to write. Every object made counts, also one whose name a
    // later 'new' took over.
    void free_unowned() {
        const std::vector<std::string> extension_classes = host.class_list_of_library();
        for (ObjectID id : made) {
            Object *o = (Object *)internal::gdx.object_get_instance_from_id(id.get_id());
            if (!o || o == host.root()) continue;
            Node *n = Object::cast_to<Node>(o);
            RefCounted *rc = Object::cast_to<RefCounted>(o);
            const std::string cls = host::std_utf8(o->get_class());
            const bool extension_class =
                std::find(extension_classes.begin(), extension_classes.end(), cls) != extension_classes.end();
            if (n ? !n->get_parent() : (!extension_class && (!rc || rc->get_reference_count() == 0))) host.free_object(o);
        }
        made.clear();
        objects.clear();
    }
    Object *target(const std::string &n) {
        Object *o = resolve(n);
        if (!o) fail("unknown object '" + n + "'");
        return o;
    }

    void run_line(const std::string &raw) {
        std::vector<std::string> t = tokenize(raw);
        if (t.empty() || t[0][0] == '#') return;
        const std::string &cmd = t[0];
        auto need = [&](size_t n) {
            if (t.size() < n) { fail("'" + cmd + "' needs " + std::to_string(n - 1) + " argument(s)"); return false; }
            return true;
        };
        if (cmd == "new") {
            if (!need(3)) return;
            if (!host.class_exists(t[2])) { fail("unknown class '" + t[2] + "'"); return; }
            Object *o = host.instantiate(t[2]);
            if (!o) { fail("cannot create '" + t[2] + "'"); return; }
            objects[t[1]] = o->get_instance_id();
            made.push_back(o->get_instance_id());
            if (Node *n = Object::cast_to<Node>(o)) {
                n->set_name(StringName(String::utf8(t[1].c_str())));
                if (t.size() > 3) {
                    Node *parent = Object::cast_to<Node>(resolve(t[3]));
                    if (!parent) { fail("unknown parent '" + t[3] + "'"); return; }
                    parent->add_child(n);
                }
            }
        } else if (cmd == "scene") {
            if (!need(2)) return;
            // The first scene is the game's start: its autoloads come first, as in the game engine.
            host.start_autoloads();
            if (!host.change_scene_to_file(t[1])) fail("the scene '" + t[1] + "' did not load");
        } else if (cmd == "set") {
            if (!need(4)) return;
            Object *o = target(t[1]);
            Variant v;
            if (!o || !value(t[3], v)) return;
            if (!host.set(o, t[2], v)) fail("cannot set '" + t[2] + "' on '" + t[1] + "'");
        } else if (cmd == "call" || cmd == "expect_call") {
            size_t base = cmd == "call" ? 1 : 2;
            if (!need(base + 2)) return;
            Variant expected;
            if (cmd == "expect_call") ++checks;
            if (cmd == "expect_call" && !value(t[1], expected)) return;
            Object *o = target(t[base]);
            std::vector<Variant> args;
            if (!o || !args_from(t, base + 2, args)) return;
            bool ok = false;
            Variant r = host.call(o, t[base + 1], args, &ok);
            if (!ok) { fail("call of '" + t[base + 1] + "' on '" + t[base] + "' failed"); return; }
            std::printf("call %s.%s -> %s\n", t[base].c_str(), t[base + 1].c_str(), host::std_utf8(write_variant(r)).c_str());
            if (cmd == "expect_call" && !(r == expected))
                fail("expected " + host::std_utf8(write_variant(expected)) + ", got " + host::std_utf8(write_variant(r)));
        } else if (cmd == "connect") {
            if (!need(3)) return;
            Object *o = target(t[1]);
            if (!o) return;
            std::string label = t[1] + "." + t[2];
            Callable printer = host::callable_from_function([label](const Variant **args, int argc) {
                String s;
                for (int i = 0; i < argc; ++i) s += (i ? ", " : "") + write_variant(*args[i]);
                std::printf("signal %s(%s)\n", label.c_str(), s.utf8().get_data());
                std::fflush(stdout);
                return Variant();
            }, "<scenario>");
            if (o->connect(StringName(String::utf8(t[2].c_str())), printer) != OK) { fail("cannot connect '" + label + "'"); return; }
            auto rec = host.record_signal(o, t[2]);
            if (rec) recorders[label] = rec;
        } else if (cmd == "hook") {
            if (!need(3)) return;
            std::string obj = t[1], method = t[2];
            host.set_frame_hook([this, obj, method] {
                if (Object *o = resolve(obj)) host.call(o, method);
            });
        } else if (cmd == "frames") {
            size_t n = 0;
            if (!need(2) || !count(cmd, t[1], n)) return;
            host.run_frames((int)n);
        } else if (cmd == "add") {
            if (!need(3)) return;
            Node *n = Object::cast_to<Node>(target(t[1])), *parent = Object::cast_to<Node>(target(t[2]));
            if (!n || !parent) { fail("add needs two nodes"); return; }
            if (n == host.root()) { fail("the scene's root cannot be added under another node"); return; }
            parent->add_child(n);
        } else if (cmd == "remove") {
            if (!need(2)) return;
            Node *n = Object::cast_to<Node>(target(t[1]));
            if (n && n->get_parent()) n->get_parent()->remove_child(n);
        } else if (cmd == "free") {
            if (!need(2)) return;
            Object *o = target(t[1]);
            if (!o) return;
            // The scene's root and the singletons belong to the host and the extension.
            if (!objects.count(t[1]) || o == host.root()) { fail("'" + t[1] + "' was not made by the scenario; it cannot be freed"); return; }
            host.free_object(o);
            objects.erase(t[1]);
        } else if (cmd == "echo") {
            // A line for the reader of the output, in its place among the host's lines.
            std::fflush(stderr);
            std::printf("%s\n", raw.size() > raw.find(cmd) + cmd.size() ? raw.substr(raw.find(cmd) + cmd.size() + 1).c_str() : "");
            std::fflush(stdout);
        } else if (cmd == "notify") {
            if (!need(3)) return;
            int what = 0;
            if (!notification_code(t[2], what)) {
                fail("unknown notification '" + t[2] + "'");
                return;
            }
            Object *o = target(t[1]);
            // As the scene tree sends what the system tells the game: to the node and all below it.
            if (Node *n = Object::cast_to<Node>(o)) n->propagate_notification(what);
            else if (o) o->notification(what);
        } else if (cmd == "setting") {
            if (!need(3)) return;
            Variant v;
            if (value(t[2], v)) ProjectSettings::get_singleton()->set_setting(String::utf8(t[1].c_str()), v);
        } else if (cmd == "editor") {
            if (!need(2)) return;
            host.set_editor_hint(t[1] == "on");
        } else if (cmd == "inject_enter" || cmd == "inject_exit") {
            if (!need(3)) return;
            Area3D *a = Object::cast_to<Area3D>(target(t[1])), *b = Object::cast_to<Area3D>(target(t[2]));
            if (!a || !b) { fail("inject needs two Area3D nodes"); return; }
            if (cmd == "inject_enter") host.inject_area_entered(a, b);
            else host.inject_area_exited(a, b);
        } else if (cmd == "expect_signal") {
            if (!need(3)) return;
            ++checks;
            auto it = recorders.find(t[1] + "." + t[2]);
            size_t want = 1;
            if (t.size() > 3 && !count(cmd, t[3], want)) return;
            size_t got = it == recorders.end() ? 0 : it->second->count();
            if (it == recorders.end()) fail("signal " + t[1] + "." + t[2] + " is not connected");
            else if (t.size() > 3 ? got != want : got < want)
                fail("signal " + t[1] + "." + t[2] + ": expected " + std::to_string(want) + " emission(s), saw " + std::to_string(got));
        } else if (cmd == "expect_print" || cmd == "expect_error") {
            if (!need(2)) return;
            ++checks;
            std::string text = raw.substr(raw.find(cmd) + cmd.size() + 1);
            Variant v;
            String err;
            if (!text.empty() && text[0] == '"' && parse_variant(String::utf8(text.c_str()), v, err)) text = host::std_utf8((String)v);
            LogEntry::Kind kind = cmd == "expect_print" ? LogEntry::PRINT : LogEntry::ERROR;
            if (host.count_log(kind, text) == 0) fail(std::string(cmd == "expect_print" ? "no printed line" : "no error") + " containing '" + text + "'");
        } else if (cmd == "expect_no_errors") {
            ++checks;
            auto log = host.log();
            for (size_t i = error_mark; i < log.size(); ++i)
                if (log[i].kind == LogEntry::ERROR) { fail("unexpected error: " + log[i].text); }
            error_mark = log.size();
        } else {
            fail("unknown command '" + cmd + "'");
        }
    }
};

} // namespace

int run_scenario(Host &host, const std::string &text, const std::string &name) {
    Runner r(host);
    r.name = name;
    // Unknown classes, methods and properties fail the scenario even without an expectation.
    size_t first = host.log().size();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++r.line_no;
        size_t before = host.log().size();
        int failures_before = r.failures;
        r.run_line(line);
        if (r.failures != failures_before) continue;
        auto log = host.log();
        for (size_t i = std::max(before, first); i < log.size(); ++i) {
            const std::string &m = log[i].text;
            if (log[i].kind == LogEntry::ERROR &&
                (m.find("Nonexistent function") != std::string::npos || m.find("Invalid assignment of property") != std::string::npos ||
                 m.find("Invalid access to property") != std::string::npos || m.find("unknown class") != std::string::npos ||
                 m.find("Cannot instantiate unknown class") != std::string::npos || m.find("Expected ") != std::string::npos))
                r.fail(m);
        }
    }
    r.free_unowned();
    std::fflush(stderr);
    // Without a single check, nothing shows that the scenario did what it meant: errors printed on
    // the way fail it, and a clean run says that it checked nothing instead of "passed".
    if (r.failures == 0 && r.checks == 0) {
        auto log = host.log();
        int errors = 0;
        for (size_t i = first; i < log.size(); ++i) errors += log[i].kind == LogEntry::ERROR;
        if (errors) {
            std::printf("scenario failed: no check ran, and %d error%s printed\n", errors, errors == 1 ? " was" : "s were");
            std::fflush(stdout);
            return 1;
        }
        std::printf("scenario ran: no checks\n");
        std::fflush(stdout);
        return 0;
    }
    if (r.failures == 0)
        std::printf("scenario passed: %d check%s\n", r.checks, r.checks == 1 ? "" : "s");
    else
        std::printf("scenario failed: %d failure%s (%d check%s run)\n", r.failures, r.failures == 1 ? "" : "s",
                    r.checks, r.checks == 1 ? "" : "s");
    std::fflush(stdout);
    return r.failures;
}

} // namespace vexlo_host
