#include "tools/vexlo-host/ScriptRunner.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vexlo_host {
namespace {

// A constant of one of the project's global script classes, by its path from the class
// ("BANKS.DEMO": the inner class BANKS, its constant DEMO), as a script names a generated ID: the
// last class of that name in the class list whose script holds it. False when none does.
bool script_class_constant(const std::string &p_class, const std::string &p_path, Variant &r_value) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    ResourceLoader *loader = ResourceLoader::get_singleton();
    if (!settings || !loader) return false;
    std::vector<std::string> parts;
    for (size_t at = 0; at <= p_path.size();) {
        const size_t dot = std::min(p_path.find('.', at), p_path.size());
        parts.push_back(p_path.substr(at, dot - at));
        at = dot + 1;
    }
    const TypedArray<Dictionary> classes = settings->get_global_class_list();
    bool found = false;
    for (int64_t i = 0; i < classes.size(); ++i) {
        const Dictionary entry = classes[i];
        const String path = entry.get("path", String());
        if (host::std_utf8(String(entry.get("class", String()))) != p_class || path.is_empty()) continue;
        const Ref<Resource> loaded = loader->load(path); // cached: the inner classes live on with it
        Variant value = Variant(loaded.ptr());
        bool held = true;
        for (const std::string &part : parts) {
            Script *script = Object::cast_to<Script>((Object *)value);
            const Dictionary constants = script ? script->get_script_constant_map() : Dictionary();
            const String key = String::utf8(part.c_str());
            if (!constants.has(key)) {
                held = false;
                break;
            }
            value = constants[key];
        }
        if (held) {
            r_value = value;
            found = true;
        }
    }
    return found;
}

// One expression of a call line: a value, or a call whose value is its result.
struct Expr {
    enum Kind { LITERAL, SELF, PARAM, NODE, CONSTANT, CALL } kind = LITERAL;
    enum Target { PRINT, SINGLETON, ON_NODE, ON_SELF } target = PRINT;
    Variant literal;
    std::string name;   // parameter, singleton or class
    std::string path;   // of $Path
    std::string method; // of a call; the constant's name for CONSTANT
    std::vector<Expr> args;
};

struct Function {
    std::string name;
    std::vector<std::string> params;
    std::vector<std::pair<int, Expr>> body; // line, call
    int line = 0;
};

struct ScriptCode {
    std::string path;
    std::map<std::string, Function> functions;
    // The statements not run, in line order: line, what it is.
    SkippedLines skipped;
    // The names the script declares as variables (var, for): calls on them cannot run.
    std::set<std::string> variables;
    // The signals it declares ("signal hit(damage)"), which its objects can emit and connect.
    std::set<std::string> signals;
    // The class it extends ("extends Node"), empty when it names none.
    std::string base;
    // Whether a call on a placeholder, on an autoload, or of a method this host's engine class
    // lacks was told of (once for the file each).
    mutable std::atomic<bool> placeholder_told{false};
    mutable std::atomic<bool> autoload_told{false};
    mutable std::atomic<bool> engine_method_told{false};
};

const char *const kLifecycle[] = {"_enter_tree", "_ready", "_process", "_physics_process", "_exit_tree"};


bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// The text without a trailing "# comment" (a '#' inside a string stays).
std::string strip_comment(const std::string &s) {
    return s.substr(0, scan_literal(s, 0, [](size_t, char c, int) { return c == '#'; }).stop);
}

// The index of the bracket closing the one at `open`, or npos.
size_t matching(const std::string &s, size_t open) {
    size_t at = scan_literal(s, open, [open](size_t i, char c, int depth) {
                    return i > open && depth == 1 && (c == ')' || c == ']' || c == '}');
                }).stop;
    return at < s.size() ? at : std::string::npos;
}

// Splits an argument list at the commas outside quotes and brackets.
std::vector<std::string> split_args(const std::string &s) {
    std::vector<std::string> out;
    if (trim(s).empty()) return out;
    size_t from = 0;
    scan_literal(s, 0, [&](size_t i, char c, int depth) {
        if (c == ',' && depth == 0) {
            out.push_back(trim(s.substr(from, i - from)));
            from = i + 1;
        }
        return false;
    });
    out.push_back(trim(s.substr(from)));
    return out;
}

class Parser {
public:
    Parser(const std::vector<std::string> &params, const std::set<std::string> &variables) : m_params(params), m_variables(variables) {}
    std::string error;

    bool expr(const std::string &text, Expr &out) {
        const std::string t = trim(text);
        if (t.empty()) return fail("an empty argument");
        if (t[0] == '$') return node_expr(t, out);
        if (ident_start(t[0])) {
            size_t i = 0;
            while (i < t.size() && ident_char(t[i])) ++i;
            const std::string word = t.substr(0, i);
            if (i == t.size()) {
                if (word == "self") { out.kind = Expr::SELF; return true; }
                for (const std::string &p : m_params)
                    if (p == word) { out.kind = Expr::PARAM; out.name = word; return true; }
            }
            // A variable's value is not kept here, so nothing can be called on it.
            if (m_variables.count(word) && (i == t.size() || t[i] == '.'))
                return fail("'" + word + "' is a variable of the script, whose value this host does not keep");
            if (word == "print" && i < t.size() && t[i] == '(') {
                out.kind = Expr::CALL;
                out.target = Expr::PRINT;
                out.method = "print";
                return call_args(t, i, out);
            }
            if (i < t.size() && t[i] == '.' && word != "self") return member(t, i, word, out, Expr::SINGLETON);
            if (word == "self" && i < t.size() && t[i] == '.') return member(t, i, word, out, Expr::ON_SELF);
        }
        String why;
        if (parse_variant(String::utf8(t.c_str()), out.literal, why)) {
            out.kind = Expr::LITERAL;
            return true;
        }
        return fail("'" + t + "' is neither a value nor a call of a singleton, a node ($Path) or print()");
    }

private:
    bool fail(const std::string &why) {
        if (error.empty()) error = why;
        return false;
    }

    // "(a, b)" from `open` to the end of the text.
    bool call_args(const std::string &t, size_t open, Expr &out) {
        size_t close = matching(t, open);
        if (close == std::string::npos) return fail("an unclosed '(' in '" + t + "'");
        if (trim(t.substr(close + 1)) != "") return fail("text after the call in '" + t + "'");
        for (const std::string &a : split_args(t.substr(open + 1, close - open - 1))) {
            Expr e;
            if (!expr(a, e)) return false;
            out.args.push_back(e);
        }
        return true;
    }

    // After "<word>": ".method(args)" (a call) or ".NAME" (a class constant), ".INNER.NAME" (a
    // constant of a global script class's inner class: VX.EVENTS.PLAY_HELLO).
    bool member(const std::string &t, size_t dot, const std::string &word, Expr &out, Expr::Target target) {
        size_t i = dot + 1;
        while (i < t.size() && ident_char(t[i])) ++i;
        const std::string m = t.substr(dot + 1, i - dot - 1);
        if (m.empty()) return fail("a name expected after '" + word + ".'");
        if (target == Expr::SINGLETON && i < t.size() && t[i] == '.') {
            size_t end = i;
            while (end < t.size() && t[end] == '.') {
                size_t j = end + 1;
                while (j < t.size() && ident_char(t[j])) ++j;
                if (j == end + 1) return fail("a name expected after '" + t.substr(0, end + 1) + "'");
                end = j;
            }
            if (end == t.size()) {
                out.kind = Expr::CONSTANT;
                out.name = word;
                out.method = t.substr(dot + 1);
                return true;
            }
        }
        if (i == t.size() && target == Expr::SINGLETON) {
            out.kind = Expr::CONSTANT;
            out.name = word;
            out.method = m;
            return true;
        }
        if (i >= t.size() || t[i] != '(') return fail("'" + t + "' is not a call");
        out.kind = Expr::CALL;
        out.target = target;
        out.name = word;
        out.method = m;
        return call_args(t, i, out);
    }

    // "$Path", "$\"Path\"", optionally followed by ".method(args)".
    bool node_expr(const std::string &t, Expr &out) {
        size_t i = 1;
        std::string path;
        if (i < t.size() && t[i] == '"') {
            size_t end = t.find('"', i + 1);
            if (end == std::string::npos) return fail("an unclosed node path in '" + t + "'");
            path = t.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < t.size() && (ident_char(t[i]) || t[i] == '/' || t[i] == '%')) ++i;
            path = t.substr(1, i - 1);
        }
        if (path.empty()) return fail("a node path expected after '$'");
        out.path = path;
        if (i == t.size()) {
            out.kind = Expr::NODE;
            return true;
        }
        if (t[i] != '.') return fail("'" + t + "' is not a call");
        size_t m = i + 1;
        while (m < t.size() && ident_char(t[m])) ++m;
        out.kind = Expr::CALL;
        out.target = Expr::ON_NODE;
        out.method = t.substr(i + 1, m - i - 1);
        if (out.method.empty() || m >= t.size() || t[m] != '(') return fail("'" + t + "' is not a call");
        return call_args(t, m, out);
    }

    const std::vector<std::string> &m_params;
    const std::set<std::string> &m_variables;
};

// "func name(a, b: int = 1) -> void:" and what follows the colon on the same line.
bool function_header(const std::string &line, Function &f, std::string &rest) {
    if (line.compare(0, 5, "func ") != 0) return false;
    size_t open = line.find('(');
    if (open == std::string::npos) return false;
    f.name = trim(line.substr(5, open - 5));
    size_t close = matching(line, open);
    if (close == std::string::npos) return false;
    for (const std::string &p : split_args(line.substr(open + 1, close - open - 1))) {
        size_t cut = p.find_first_of(":=");
        f.params.push_back(trim(cut == std::string::npos ? p : p.substr(0, cut)));
    }
    size_t colon = line.find(':', close);
    if (colon == std::string::npos) return false;
    rest = trim(strip_comment(line.substr(colon + 1)));
    return true;
}

// Reads one body line into the function: a call joins its body; any other statement is kept
// among the skipped ones (false), and the function goes on without it.
bool body_line(ScriptCode &code, Function &f, int line_no, const std::string &text) {
    const std::string t = trim(strip_comment(text));
    if (t.empty() || t == "pass") return true;
    Parser p(f.params, code.variables);
    Expr e;
    const bool parsed = p.expr(t, e);
    if (parsed && e.kind == Expr::CALL) {
        f.body.emplace_back(line_no, e);
        return true;
    }
    // Named by its first line; a reason beyond "not a call" (an unclosed bracket...) is added.
    std::string why = "'" + t.substr(0, t.find('\n')) + "' is not a call";
    if (!parsed && p.error.find("is neither a value nor a call") == std::string::npos && p.error.find("is not a call") == std::string::npos)
        why += " (" + p.error + ")";
    code.skipped.emplace_back(line_no, why);
    return false;
}

// The width of a line's leading blanks (a tab counts as one, as indentation is compared in kind).
size_t indent_of(const std::string &l) {
    size_t n = 0;
    while (n < l.size() && (l[n] == ' ' || l[n] == '\t')) ++n;
    return n;
}

// A statement that opens a block ("for ...:", "if ...:", "match ...:"), whose lines go with it.
bool opens_block(const std::string &text) {
    const std::string t = trim(strip_comment(text));
    return !t.empty() && t.back() == ':';
}

// "elif ...:" and "else:", which continue the block statement above them.
bool continues_block(const std::string &t) { return t.rfind("elif ", 0) == 0 || t.rfind("else", 0) == 0; }

// The name a line declares: "var NAME", "@onready var NAME", "for NAME in"; "" for others.
std::string declared_name(const std::string &line) {
    std::string t = trim(line);
    while (!t.empty() && t[0] == '@') { // annotations before the declaration
        size_t sp = t.find(' ');
        if (sp == std::string::npos) return "";
        t = trim(t.substr(sp));
    }
    size_t at;
    if (t.rfind("var ", 0) == 0) at = 4;
    else if (t.rfind("for ", 0) == 0) at = 4;
    else return "";
    size_t end = at;
    while (end < t.size() && ident_char(t[end])) ++end;
    return t.substr(at, end - at);
}

// The first name of a declaration's text after its keyword ("hit" of "hit(damage)").
std::string leading_name(const std::string &t) {
    size_t end = 0;
    while (end < t.size() && ident_char(t[end])) ++end;
    return t.substr(0, end);
}

// What a line outside functions declares that the host keeps: a signal, the class extended.
void top_level_line(ScriptCode &code, const std::string &t) {
    const std::string line = trim(strip_comment(t));
    if (line.rfind("signal ", 0) == 0) {
        const std::string name = leading_name(trim(line.substr(7)));
        if (!name.empty()) code.signals.insert(name);
    } else if (line.rfind("extends ", 0) == 0) {
        code.base = leading_name(trim(line.substr(8)));
    } else if (line.rfind("class_name ", 0) == 0 && line.find(" extends ") != std::string::npos) {
        code.base = leading_name(trim(line.substr(line.find(" extends ") + 9)));
    }
}

std::shared_ptr<ScriptCode> compile(const std::string &path, const std::string &text) {
    auto code = std::make_shared<ScriptCode>();
    code->path = path;
    const std::vector<std::string> lines = split_lines(text);
    for (const std::string &l : lines) {
        const std::string name = declared_name(l);
        if (!name.empty()) code->variables.insert(name);
    }
    Function *current = nullptr;
    // While a skipped block statement's lines go by: the indentation of that statement.
    size_t skip_indent = 0;
    bool skipping = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        const std::string t = trim(l);
        if (t.empty() || t[0] == '#') continue;
        const bool top = l[0] != ' ' && l[0] != '\t';
        if (skipping && !top && (indent_of(l) > skip_indent || (indent_of(l) == skip_indent && continues_block(t)))) continue;
        skipping = false;
        if (top) {
            current = nullptr;
            Function f;
            std::string rest;
            if (!function_header(t, f, rest)) {
                top_level_line(*code, t);
                continue; // var, const, class_name, ...
            }
            f.line = (int)i + 1;
            current = &(code->functions[f.name] = f);
            if (!rest.empty()) body_line(*code, *current, current->line, rest);
            continue;
        }
        if (!current) continue;
        // A call may go on over the next lines until its brackets close, but not past the next
        // statement: a line indented no deeper than this one, not closing a bracket, starts one
        // (an unclosed '(' is then reported at its own line and the functions after it still run).
        std::string entry = l;
        const int first = (int)i + 1;
        const size_t indent = l.find_first_not_of(" \t");
        auto next_statement = [&](const std::string &next) {
            const size_t at = next.find_first_not_of(" \t");
            return at != std::string::npos && at <= indent && std::string(")]}").find(next[at]) == std::string::npos;
        };
        while (!literal_balanced(strip_comment(entry)) && i + 1 < lines.size() && !next_statement(lines[i + 1]))
            entry += "\n" + lines[++i];
        if (!body_line(*code, *current, first, entry) && opens_block(entry)) {
            skipping = true;
            skip_indent = indent_of(l);
        }
    }
    return code;
}

// The note for a script's skipped statements: the first, and where the others are.
std::string skipped_note(const ScriptCode &code) {
    const auto &s = code.skipped;
    std::string text = code.path + ":" + std::to_string(s[0].first) + " - Note: " + s[0].second +
                       ": this host runs only calls (Singleton.method(...), $Path.method(...), self.method(...), print(...)) "
                       "and reads constants of literal values, so it skips the statement (with the lines under it) and "
                       "runs the rest.";
    if (s.size() > 1) {
        text += " The same for " + std::to_string(s.size() - 1) + " more in this file, at line" + (s.size() > 2 ? "s" : "");
        for (size_t k = 1; k < s.size(); ++k) text += (k == 1 ? " " : ", ") + std::to_string(s[k].first);
        text += ".";
    }
    return text;
}

struct Attached {
    Ref<Script> script;
    std::shared_ptr<ScriptCode> code;
};

std::mutex g_mutex;
std::map<uint64_t, std::shared_ptr<ScriptCode>> g_code;  // by the Script's instance ID
std::map<uint64_t, Attached> g_attached;                 // by the object's instance ID
// g_attached's size, read without the lock: the scene tree asks every node for its virtuals
// every frame, and a tree without scripts should not pay a lock for it.
std::atomic<size_t> g_attached_count{0};

std::shared_ptr<ScriptCode> code_of(const Object *o) {
    if (!o || g_attached_count.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_attached.find(o->get_instance_id().get_id());
    return it == g_attached.end() ? nullptr : it->second.code;
}

// The node of an autoload a script reaches by its name: "*res://..." in the project's settings,
// and in the tree under the root with that name (Host::start_autoloads). Null otherwise.
Node *autoload_node(const std::string &name) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    Host *host = Host::get();
    if (!settings || !host || !host->root()) return nullptr;
    const String value = settings->get_setting(String::utf8(("autoload/" + name).c_str()), String());
    if (!value.begins_with("*")) return nullptr;
    return host->root()->get_node_or_null(NodePath(String::utf8(name.c_str())));
}

struct Frame {
    Node *self_node;
    Object *self;
    const Function &function;
    const ScriptCode &code;
    const Variant **args;
    int argc;
    int line = 0;

    void report(const std::string &text) const {
        _err_print_error(function.name.c_str(), code.path.c_str(), line, String::utf8(text.c_str()));
    }
    // A note (a warning) at this line: what the function goes on without.
    void note_at(const std::string &text) const {
        _err_print_error(function.name.c_str(), code.path.c_str(), line,
                         String::utf8((code.path + ":" + std::to_string(line) + " - Note: " + text).c_str()), false, true);
    }
    Node *node(const std::string &path) const {
        if (!self_node) {
            report("$" + path + " needs the script on a node.");
            return nullptr;
        }
        // The engine's missing-node error, then the failed call's place.
        return self_node->get_node<Node>(NodePath(String::utf8(path.c_str())));
    }

    bool eval(const Expr &e, Variant &out) const {
        Host *host = Host::get();
        switch (e.kind) {
        case Expr::LITERAL: out = e.literal; return true;
        case Expr::SELF: out = self; return true;
        case Expr::PARAM: {
            for (size_t i = 0; i < function.params.size(); ++i)
                if (function.params[i] == e.name) {
                    out = (int)i < argc ? *args[i] : Variant();
                    return true;
                }
            return false;
        }
        case Expr::NODE: {
            // A path to nowhere is null, after the engine's missing-node error.
            Node *n = node(e.path);
            out = n ? Variant(n) : Variant();
            return true;
        }
        case Expr::CONSTANT: {
            int64_t v = 0;
            if (e.method.find('.') == std::string::npos && host && host->integer_constant(e.name, e.method, v)) {
                out = v;
                return true;
            }
            if (script_class_constant(e.name, e.method, out)) return true;
            report("Identifier \"" + e.name + "." + e.method + "\" not declared in the current scope.");
            return false;
        }
        case Expr::CALL: break;
        }
        std::vector<Variant> values(e.args.size());
        for (size_t i = 0; i < e.args.size(); ++i)
            if (!eval(e.args[i], values[i])) return false;
        if (e.target == Expr::PRINT) {
            String s;
            for (const Variant &v : values) s += v.stringify();
            UtilityFunctions::print(s);
            out = Variant();
            return true;
        }
        Object *target = nullptr;
        if (e.target == Expr::SINGLETON) {
            target = host ? host->singleton(e.name) : nullptr;
            if (!target) target = autoload_node(e.name);
            // An autoload of the project that is not in the tree (it did not load, or the game was
            // not started with them): a call on one is skipped, told once for the file, and the
            // function goes on.
            if (!target && ProjectSettings::get_singleton() &&
                ProjectSettings::get_singleton()->has_setting(String::utf8(("autoload/" + e.name).c_str()))) {
                if (!code.autoload_told.exchange(true))
                    note_at("'" + e.name + "." + e.method + "(...)' calls the project's autoload '" + e.name +
                            "', which is not loaded: the call is skipped (and every such call in this file), and the rest of its function runs.");
                out = Variant();
                return true;
            }
            if (!target) { report("Identifier \"" + e.name + "\" not declared in the current scope."); return false; }
        } else if (e.target == Expr::ON_NODE) {
            target = node(e.path);
            if (!target) {
                report("Attempt to call function '" + e.method + "' in base 'null instance' on a null instance.");
                return false;
            }
        } else {
            target = self;
        }
        // A node or resource of a class the host lacks has none of that class's methods: the call
        // is skipped (told once for the file), as the statement that makes it, and the function goes on.
        if ((Object::cast_to<MissingNode>(target) || Object::cast_to<MissingResource>(target)) && !target->has_method(StringName(String::utf8(e.method.c_str())))) {
            if (!code.placeholder_told.exchange(true))
                note_at("'" + e.method + "' is called on a placeholder of class '" + host::std_utf8(String(target->get("original_class"))) +
                        "', which this host does not have: the call is skipped (and every such call in this file), and the rest of its function runs.");
            out = Variant();
            return true;
        }
        // A class of the game engine's that this host has only in part (a Control without
        // queue_redraw): the game engine would run the call, so the function must go on past it
        // (a render_audio() after it would otherwise never run). Told once for the file.
        // A method an extension's class lacks stays an error: that class is all there is.
        if (host && host->class_is_engines(host::std_utf8(String(target->get_class()))) &&
            !target->has_method(StringName(String::utf8(e.method.c_str()))) && !script_has_function(target, e.method)) {
            if (!code.engine_method_told.exchange(true))
                note_at("'" + e.method + "' is called on a " + host::std_utf8(String(target->get_class())) +
                        ", whose class this host has without that method: the call is skipped (and every such call in this file), "
                        "and the rest of its function runs.");
            out = Variant();
            return true;
        }
        bool ok = false;
        out = host ? host->call(target, e.method, values, &ok) : Variant();
        return ok;
    }
};

// The frames of the script calls running on this thread, the innermost last.
thread_local std::vector<const Frame *> t_frames;

Variant run(Object *self, const ScriptCode &code, const Function &f, const Variant **args, int argc) {
    Frame frame{Object::cast_to<Node>(self), self, f, code, args, argc};
    t_frames.push_back(&frame);
    for (const auto &line : f.body) {
        frame.line = line.first;
        Variant ignored;
        // A failed call ends the function, as a script error does in the engine.
        if (!frame.eval(line.second, ignored)) break;
    }
    t_frames.pop_back();
    return Variant();
}

} // namespace

bool current_script_place(std::string &r_function, std::string &r_file, int &r_line) {
    if (t_frames.empty()) return false;
    const Frame *frame = t_frames.back();
    r_function = frame->function.name;
    r_file = frame->code.path;
    r_line = frame->line;
    return true;
}

namespace {

template <int K>
void lifecycle_thunk(GDXObjectPtr instance, const GDXConstVariantPtr *args, int32_t argc, GDXVariantPtr r_return) {
    Variant ignored;
    call_script_function((Object *)instance, kLifecycle[K], (const Variant **)args, argc, r_return ? *(Variant *)r_return : ignored);
}
const GDXVirtualCall kThunks[] = {&lifecycle_thunk<0>, &lifecycle_thunk<1>, &lifecycle_thunk<2>, &lifecycle_thunk<3>,
                                  &lifecycle_thunk<4>};

// Whether `word` stands in the line as a name (not inside a longer one), outside its comment
// and its strings.
bool names_word(const std::string &line, const std::string &word) {
    std::string t = strip_comment(line);
    char quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            if (c == '\\' && i + 1 < t.size()) t[i++] = ' '; // the escaped character goes too
            else if (c == quote) quote = 0;
            t[i] = ' ';
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    for (size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
        const bool before = at == 0 || !ident_char(t[at - 1]);
        const bool after = at + word.size() >= t.size() || !ident_char(t[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

// "EVENTS.PLAY_HELLO": an inner class's constant as a script names a generated ID, every part in
// capitals. An engine enum ("PrimitiveType.PRIMITIVE_POINTS") or a member of a built-in value
// ("ZERO.x", of Vector3) is not one: the host has not all of those to look up.
bool inner_constant_path(const std::string &path) {
    if (path.find('.') == std::string::npos) return false;
    for (char c : path)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
    return true;
}

// The calls and constants of an expression and of its arguments.
void each_expr(const Expr &e, const std::function<void(const Expr &)> &visit) {
    visit(e);
    for (const Expr &a : e.args) each_expr(a, visit);
}

// Why the game engine would refuse the script, or "": it names a global class of the project
// whose script file is missing (the class cache lists it, the file was not copied), or it reads
// a constant of an inner class ("VX.EVENTS.PLAY") through a name nothing declares. The engine
// refuses such a script at load, so none of it runs on a device; the host does the same rather
// than play what a device would not.
std::string refusal(const ScriptCode &code, const std::string &text) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) return "";
    const std::vector<std::string> lines = split_lines(text);
    const TypedArray<Dictionary> classes = settings->get_global_class_list();
    std::set<std::string> declared;
    for (int64_t i = 0; i < classes.size(); ++i) {
        const Dictionary entry = classes[i];
        const std::string name = host::std_utf8(String(entry.get("class", String())));
        const String file = entry.get("path", String());
        declared.insert(name);
        if (name.empty() || file.is_empty() || FileAccess::file_exists(file)) continue;
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::string t = trim(lines[l]);
            if (t.rfind("class_name ", 0) == 0 || !names_word(lines[l], name)) continue;
            return code.path + ":" + std::to_string(l + 1) + " - Parse Error: the global class \"" + name + "\" is declared by " +
                   host::std_utf8(file) + ", which is missing from the project: the game engine refuses this script, so none of it runs.";
        }
    }
    Host *host = Host::get();
    std::string why;
    for (const auto &f : code.functions)
        for (const auto &line : f.second.body)
            each_expr(line.second, [&](const Expr &e) {
                if (!why.empty() || e.kind != Expr::CONSTANT || !inner_constant_path(e.method)) return;
                if (declared.count(e.name) || ClassDB::class_exists(StringName(String::utf8(e.name.c_str()))) ||
                    (host && host->singleton(e.name)) || settings->has_setting(String::utf8(("autoload/" + e.name).c_str())))
                    return;
                why = code.path + ":" + std::to_string(line.first) + " - Parse Error: Identifier \"" + e.name +
                      "\" not declared in the current scope (no global class of the project is named so: is its script, "
                      "with its class_name line, in the project?). The game engine refuses this script, so none of it runs.";
            });
    return why;
}

} // namespace

bool compile_script_functions(Script *script, const std::string &path, const std::string &text, const SkippedLines &outside,
                              const LoadErrorSink &note, const LoadErrorSink &error) {
    if (!script) return false;
    std::shared_ptr<ScriptCode> code = compile(path, text);
    const std::string refused = refusal(*code, text);
    if (!refused.empty()) {
        if (error) error(refused);
        return false;
    }
    code->skipped.insert(code->skipped.end(), outside.begin(), outside.end());
    std::sort(code->skipped.begin(), code->skipped.end());
    // Told once, when the script loads: the file is loaded once (the loader caches it).
    if (!code->skipped.empty() && note) note(skipped_note(*code));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_code[script->get_instance_id().get_id()] = code;
    return true;
}

std::string script_base_class(const Script *script) {
    if (!script) return "";
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_code.find(script->get_instance_id().get_id());
    return it == g_code.end() ? "" : it->second->base;
}

bool script_declares_signal(const Object *object, const std::string &signal) {
    std::shared_ptr<ScriptCode> code = code_of(object);
    return code && code->signals.count(signal);
}

bool attach_script(Object *object, const Variant &value) {
    if (!object) return false;
    Ref<Script> script = value;
    if (value.get_type() != Variant::NIL && script.is_null()) {
        _err_print_error("set_script", "", 0, "Cannot set object script. Parameter should be null or a reference to a valid script.");
        return false;
    }
    Attached dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const uint64_t id = object->get_instance_id().get_id();
        auto it = g_attached.find(id);
        if (it != g_attached.end()) {
            dropped = it->second;
            g_attached.erase(it);
        }
        if (script.is_valid()) {
            auto code = g_code.find(script->get_instance_id().get_id());
            Attached a{script, code == g_code.end() ? std::make_shared<ScriptCode>() : code->second};
            g_attached[id] = a;
        }
        g_attached_count.store(g_attached.size(), std::memory_order_relaxed);
    }
    return true; // `dropped` lets its script go here, outside the lock
}

Variant attached_script(const Object *object) {
    if (!object) return Variant();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_attached.find(object->get_instance_id().get_id());
    return it == g_attached.end() ? Variant() : Variant(it->second.script.ptr());
}

void forget_script_object(uint64_t id) {
    Attached dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_code.erase(id);
        auto it = g_attached.find(id);
        if (it == g_attached.end()) return;
        dropped = it->second;
        g_attached.erase(it);
        g_attached_count.store(g_attached.size(), std::memory_order_relaxed);
    }
}

void forget_all_scripts() {
    std::map<uint64_t, Attached> dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        dropped.swap(g_attached);
        g_attached_count.store(0, std::memory_order_relaxed);
        g_code.clear();
    }
}

GDXVirtualCall script_virtual(const Object *object, const char *name) {
    if (!name) return nullptr;
    for (int k = 0; k < (int)(sizeof(kLifecycle) / sizeof(kLifecycle[0])); ++k) {
        if (std::string(name) != kLifecycle[k]) continue;
        std::shared_ptr<ScriptCode> code = code_of(object);
        if (!code) return nullptr;
        return code->functions.count(name) ? kThunks[k] : nullptr;
    }
    return nullptr;
}

bool script_has_function(const Object *object, const std::string &name) {
    std::shared_ptr<ScriptCode> code = code_of(object);
    return code && code->functions.count(name);
}

bool call_script_function(Object *object, const std::string &name, const Variant **args, int argc, Variant &r_return) {
    std::shared_ptr<ScriptCode> code = code_of(object);
    if (!code || !code->functions.count(name)) return false;
    r_return = run(object, *code, code->functions.at(name), args, argc);
    return true;
}

} // namespace vexlo_host
