#!/usr/bin/env python3
"""Fails when a library under src/ includes a layer at or above its own, when what a library links
differs from what its sources include, or when a C++ source is named by no CMake list (sources
are listed by name, never globbed). The layers are the picture in docs/architecture.md."""
import pathlib
import re
import sys

# Bottom up. A module may include its own headers and those of lower layers, never those of its
# own layer or above.
LAYERS = [
    ["common"],
    ["contract", "url", "view", "instance/client", "update/install", "update/previous_version"],
    ["config"],
    ["bridge"],
    ["platform"],
    ["background", "downloads", "instance/running", "notifications", "update/client",
     "windowstate", "backend/gtk"],
    ["commands", "instance/services"],
    ["lib"],
]
RANK = {module: rank for rank, layer in enumerate(LAYERS) for module in layer}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
DEFINE = re.compile(r"\badd_(?:library|executable)\(\s*([\w.-]+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*([\w.-]+)([^)]*)\)", re.DOTALL)
VERSION_FUNCTION = re.compile(r"\bquellon_add_version_library\(\s*([\w.-]+)")


def module_of_header(path, modules):
    """The module a project include names: its longest folder prefix that is a module."""
    parts = path.split("/")[:-1]
    for length in range(len(parts), 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in modules:
            return candidate
    return None


def owner_module(path, src, modules):
    """The module whose folder holds `path`: the nearest enclosing folder that is a module."""
    return module_of_header(str(path.relative_to(src)), modules)


def main(source_root):
    src = pathlib.Path(source_root) / "src"
    # A module is a folder that builds a library; a folder with only a program of its own (the
    # update helper) is no layer.
    modules = {
        str(p.parent.relative_to(src))
        for p in src.rglob("CMakeLists.txt")
        if p.parent != src and "add_library(" in p.read_text()
    }

    problems = []
    unknown = sorted(modules - RANK.keys())
    if unknown:
        problems.append(f"modules missing from the layer picture: {', '.join(unknown)}")

    target_module, links = {}, {}
    for module in modules:
        text = (src / module / "CMakeLists.txt").read_text()
        for name in DEFINE.findall(text) + VERSION_FUNCTION.findall(text):
            target_module[name] = module
        for name, rest in LINK.findall(text):
            links.setdefault(module, set()).update(re.findall(r"\bquellon_\w+", rest))

    for module in sorted(modules & RANK.keys()):
        folder = src / module
        included = {}
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in") or owner_module(path, src, modules) != module:
                continue
            for header in INCLUDE.findall(path.read_text()):
                owner = module_of_header(header, modules)
                if owner and owner != module:
                    included.setdefault(owner, path.relative_to(src))
        for owner, path in sorted(included.items()):
            if RANK[owner] >= RANK[module]:
                problems.append(f"src/{path} ({module}) includes {owner}, which is not below it")
        linked = {target_module.get(t) for t in links.get(module, set())} - {module, None}
        for owner in sorted(set(included) - linked):
            problems.append(f"{module} includes {owner} (src/{included[owner]}) but does not link it")
        for owner in sorted(linked - set(included)):
            problems.append(f"{module} links {owner} but includes nothing of it")

    root = src.parent
    lists = " ".join(
        p.read_text() for p in root.rglob("CMakeLists.txt") if "build" not in p.relative_to(root).parts)
    for folder in ("src", "tests", "tools", "bench", "fuzz"):
        for source in sorted((root / folder).rglob("*.cpp")):
            if not re.search(r"\b%s\b" % re.escape(source.stem), lists):
                problems.append(f"{source.relative_to(root)} is in no CMakeLists.txt")

    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} problem(s)")
        return 1
    print(f"layering: {len(modules)} modules in {len(LAYERS)} layers, includes match links")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent))
