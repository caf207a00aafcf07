"""Fails when a procedure library links a Qt widget module or a window library of ours,
directly or through the libraries it links (PUBLIC, PRIVATE or INTERFACE: a static library's
PRIVATE links reach the program's link line as well).

The links come from the build files as written (korvo_write_link_graph in cmake/korvo.cmake):
one line per target, "<name>\\t<LINK_LIBRARIES>\\t<INTERFACE_LINK_LIBRARIES>", generator
expressions kept; every name inside them that is a target of the build or a Qt widget module
(Qt6::Widgets, Qt6::OpenGLWidgets...) counts.

usage: check_links.py GRAPH --window LIB [--window LIB ...] --procedure LIB [--procedure ...]
"""
import argparse
import re
import sys

NAME = re.compile(r"[A-Za-z_][\w.+-]*(?:::[\w.+-]+)*")
WIDGETS = re.compile(r"Qt6?::\w*Widgets$")


def read_graph(path):
    """{target: [targets it links]}."""
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields and fields[0]:
                rows[fields[0]] = " ".join(fields[1:])
    graph = {}
    for target, links in rows.items():
        names = set(NAME.findall(links))
        graph[target] = sorted({n for n in names if n in rows or WIDGETS.match(n)} - {target})
    return graph


def path_to(graph, start, goals):
    """The chain of links from `start` to the first of `goals` it reaches, or None."""
    seen = {start}
    paths = [[start]]
    while paths:
        path = paths.pop(0)
        for nxt in graph.get(path[-1], []):
            if nxt in goals:
                return path + [nxt]
            if nxt not in seen:
                seen.add(nxt)
                paths.append(path + [nxt])
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("graph")
    parser.add_argument("--window", action="append", required=True)
    parser.add_argument("--procedure", action="append", required=True)
    args = parser.parse_args(argv[1:])
    graph = read_graph(args.graph)
    bad = 0
    for name in args.window + args.procedure:
        if name not in graph:
            print(f"{name}: no such target in {args.graph}")
            bad += 1
    widgets = {n for links in graph.values() for n in links if WIDGETS.match(n)}
    for procedure in args.procedure:
        path = path_to(graph, procedure, set(args.window) | widgets)
        if path:
            what = "the widget module" if path[-1] in widgets else "the window library"
            print(f"{procedure} links {what} {path[-1]}: " + " -> ".join(path))
            bad += 1
    print(f"{bad} finding(s) for {len(args.procedure)} procedure libraries")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
