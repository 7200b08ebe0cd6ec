// Checks a document's lists of a class's members against what the extension binds: the scene
// nodes' properties (docs/scene-nodes.md) and the script API's methods (docs/script-api.md) are
// read from their tables the same way, so a method or property added, renamed or dropped in one
// place and not the other fails the document's test.
//
// Under a "### " heading, the extension's classes it names ("### VxEvent3D (Node3D) and VxEvent2D
// (Node2D)": VxEvent3D and VxEvent2D) own the table rows below it, until the next heading; a
// row's first cell names one member: "`name`" a property, "`name(arg: Type, ...)`" a method and
// its arguments. A member that only some of the heading's classes have says so in its row
// ("3D only:"), and the others are not given it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/godot/gd_host_helpers.h"
#include "tests/extension/DemoProject.h"
#include "tests/extension/ExtensionFixture.h"
#include "tools/vexlo-host/Host.h"

namespace vxtest {

struct DocMember {
    std::string name;
    bool method = false;
    std::vector<std::string> args;
    int line = 0;
};

// The members the document gives each class of `classes`, by class.
inline std::map<std::string, std::vector<DocMember>> documented_members(const std::string &doc,
                                                                       const std::vector<std::string> &classes) {
    std::map<std::string, std::vector<DocMember>> out;
    std::vector<std::string> owners;
    std::istringstream in(doc);
    std::string line;
    int number = 0;
    auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("#", 0) == 0) {
            owners.clear();
            if (line.rfind("### ", 0) != 0) continue;
            std::istringstream words(line.substr(4));
            std::string w;
            while (words >> w) {
                w.erase(std::remove_if(w.begin(), w.end(), [](char c) { return !std::isalnum((unsigned char)c) && c != '_'; }), w.end());
                if (std::find(classes.begin(), classes.end(), w) != classes.end()) owners.push_back(w);
            }
            continue;
        }
        if (owners.empty() || line.rfind("| `", 0) != 0) continue;
        const size_t close = line.find('`', 3);
        if (close == std::string::npos) continue;
        const std::string cell = line.substr(3, close - 3);
        DocMember m;
        m.line = number;
        const size_t open = cell.find('(');
        m.name = trim(cell.substr(0, open));
        if (open != std::string::npos) {
            m.method = true;
            std::istringstream args(cell.substr(open + 1, cell.rfind(')') - open - 1));
            std::string a;
            while (std::getline(args, a, ',')) {
                a = trim(a.substr(0, a.find(':')));
                if (!a.empty()) m.args.push_back(a);
            }
        }
        // "3D only": the member of the heading's class whose name ends so.
        const size_t only = line.find(" only:");
        for (const std::string &cls : owners) {
            if (only != std::string::npos) {
                const size_t start = line.rfind(' ', only - 1) + 1;
                const std::string which = line.substr(start, only - start);
                if (cls.size() < which.size() || cls.compare(cls.size() - which.size(), which.size(), which) != 0) continue;
            }
            out[cls].push_back(m);
        }
    }
    return out;
}

// The document lists every one of the classes' own methods (with their arguments' names) or own
// properties, as the extension binds them, and nothing they do not have.
inline void expect_documented_as_bound(const vexlo_host::Host &in_host, const std::string &doc_name, const std::string &doc,
                                       const std::vector<std::string> &classes, bool methods) {
    const std::map<std::string, std::vector<DocMember>> documented = documented_members(doc, classes);
    for (const std::string &cls : classes) {
        SCOPED_TRACE(doc_name + ", " + cls);
        std::set<std::string> bound;
        if (methods) {
            for (const std::string &m : in_host.class_methods(cls)) bound.insert(m);
        } else {
            for (const godot::PropertyInfo &p : in_host.class_properties(cls))
                if (p.usage & godot::PROPERTY_USAGE_STORAGE) bound.insert(godot::host::std_utf8(p.name));
        }
        if (methods) EXPECT_FALSE(bound.empty()) << cls << " binds nothing";
        std::set<std::string> listed;
        auto it = documented.find(cls);
        if (it != documented.end())
            for (const DocMember &m : it->second) {
                if (m.method != methods) continue;
                listed.insert(m.name);
                EXPECT_TRUE(bound.count(m.name)) << doc_name << ":" << m.line << ": '" << m.name << "' is not one " << cls << " binds";
                if (methods && bound.count(m.name))
                    EXPECT_EQ(m.args, in_host.method_arguments(cls, m.name)) << doc_name << ":" << m.line << ": the arguments of " << m.name;
            }
        for (const std::string &b : bound)
            EXPECT_TRUE(listed.count(b)) << cls << " binds '" << b << "', which " << doc_name << " does not list";
    }
}

// Loads the extension and checks the document (a path under the source folder) against the classes
// `classes` picks from what it registers.
template <typename Pick>
void expect_document_as_bound(const std::string &doc_name, bool methods, Pick classes) {
    TempProject project;
    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::InProcess));
    const std::string doc = read_text_file(std::string(VEXLO_SOURCE_DIR) + "/" + doc_name);
    ASSERT_FALSE(doc.empty()) << doc_name;
    expect_documented_as_bound(*game.host, doc_name, doc, classes(*game.host), methods);
}

} // namespace vxtest
