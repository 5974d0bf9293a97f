#!/usr/bin/env python3
"""Writes a large network project for the benchmarks.

Every site is a configuration of its own (sites differ in name and in how
their racks are filled); inside a site, numbered racks, switches, cards and
ports repeat, as they do in real inventories, so the merge pass has work.

  make_project.py --sites 500 OUT.grl   # about 1 million records

A wider shape has many more top-level nodes for the same records, each a rack:

  make_project.py --shape racks --racks 3380 OUT.grl  # about 1 million records

Two more shapes measure memory:

  make_project.py --shape copies OUT.grl  # 100 nodes of 32767 copies, each
                                          # with a vendor of 1000 characters
  make_project.py --shape deep OUT.grl    # one chain nested 32767 levels deep
"""
import argparse
import json
import random


def node(name, quantity, model, components=None):
    n = {"name": name,
         "values": {"Quantity": quantity, "Manufacturer": "Acme Networks",
                    "Vendor": "NetSupply", "Model/Feature": model}}
    if components is not None:
        n["components"] = {"nodes": components}
    return n


def card(number, ports):
    port_nodes = [node(f"Port-{p}", "1", "RJ45 1000BASE-T") for p in range(1, 5)]
    port_nodes.append(node("SFP Port", str(ports - 4), "SFP 10GBASE-SR"))
    return node(f"Line Card-{number}", "1", "LC-24", port_nodes)


def switch(number, rng):
    cards = [card(c, 24) for c in range(1, 5)]
    model = rng.choice(["SW-9300-48", "SW-9300-24", "SW-9500-40"])
    return node(f"Switch-{number}", "1", model, cards)


def rack(number, rng):
    return node(f"Rack-{number}", "1", "RK-42U", [switch(s, rng) for s in range(1, 6)])


def small_rack(number, rng):
    # Named, not numbered: every rack stays a configuration of its own.
    return node(f"Rack {number:05d}", "1", "RK-42U", [switch(s, rng) for s in range(1, 4)])


def site(number, rng):
    return node(f"Site {number:05d}", "1", "Campus", [rack(r, rng) for r in range(1, 5)])


def write_copies(out):
    vendor = "v" * 1000
    nodes = [{"name": f"Node{i}", "values": {"Quantity": "32767", "Vendor": vendor}}
             for i in range(1, 101)]
    project = {"format": "gralto-project", "version": 1, "diagram": {"nodes": nodes}}
    with open(out, "w", encoding="utf-8") as f:
        json.dump(project, f, separators=(",", ":"))
    print(f"{out}: 100 nodes of 32767 copies, {100 * 32767} records")


def write_deep(out, depth=32767):
    # Written as text: the JSON module recurses once per level.
    with open(out, "w", encoding="utf-8") as f:
        f.write('{"format":"gralto-project","version":1,"diagram":')
        for level in range(1, depth):
            f.write(f'{{"nodes":[{{"name":"Level {level}","components":')
        f.write(f'{{"nodes":[{{"name":"Level {depth}"}}]}}')
        f.write("}]}" * (depth - 1))
        f.write("}")
    print(f"{out}: one chain {depth} levels deep")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shape", choices=["sites", "racks", "copies", "deep"], default="sites")
    parser.add_argument("--sites", type=int, default=500)
    parser.add_argument("--racks", type=int, default=3380)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("out")
    args = parser.parse_args()
    if args.shape == "copies":
        return write_copies(args.out)
    if args.shape == "deep":
        return write_deep(args.out)
    rng = random.Random(args.seed)
    if args.shape == "racks":
        project = {"format": "gralto-project", "version": 1,
                   "diagram": {"nodes": [small_rack(r, rng) for r in range(1, args.racks + 1)]}}
        with open(args.out, "w", encoding="utf-8") as out:
            json.dump(project, out, separators=(",", ":"))
        # Records per rack: 1 + 3 switches * (1 + 4 cards * (1 + 24 ports))
        print(f"{args.out}: {args.racks} racks, {args.racks * (1 + 3 * 101)} records")
        return
    project = {"format": "gralto-project", "version": 1,
               "diagram": {"nodes": [site(s, rng) for s in range(1, args.sites + 1)]}}
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump(project, out, separators=(",", ":"))
    # Records per site: 1 + 4 racks * (1 + 5 switches * (1 + 4 cards * (1 + 24 ports)))
    records_per_site = 1 + 4 * (1 + 5 * (1 + 4 * (1 + 24)))
    nodes_per_site = 1 + 4 * (1 + 5 * (1 + 4 * (1 + 5)))
    print(f"{args.out}: {args.sites} sites, {args.sites * nodes_per_site} nodes, "
          f"{args.sites * records_per_site} records")


if __name__ == "__main__":
    main()
