#!/usr/bin/env python3
"""Writes a realistic FidoNet list of about N entries for benchmarks.

The list has zones, regions, nets, hubs, Pvt/Hold/Down nodes, and then a
Boss-format pointlist with Point lines; about 12% of the entries repeat an
earlier operator's name in other letter case, a few names are in code page
866, and lines end in CR LF with 0x1A at the end. Everything is invented.
"""
import random
import sys

FIRST = ["Anna", "Boris", "Chris", "Dmitri", "Elena", "Frank", "Galina", "Hans", "Irina", "Jan", "Karl",
         "Lars", "Maria", "Nikolai", "Olga", "Pavel", "Quentin", "Roman", "Sergei", "Tatiana", "Uwe",
         "Vera", "Walter", "Xenia", "Yuri", "Zoran", "Alexei", "Bjorn", "Carla", "Denis", "Eva", "Fedor"]
LAST = ["Ivanov", "Smith", "Bauer", "Petrov", "Jones", "Novak", "Larsen", "Kowalski", "Rossi", "Meyer",
        "Sokolov", "Brown", "Fischer", "Volkov", "Garcia", "Lewis", "Popov", "Weber", "Kuznetsov", "Young",
        "Hansen", "Morozov", "Taylor", "Schulz", "Lebedev", "Clark", "Wagner", "Orlov", "Walker", "Koch"]
CYRILLIC = ["Иван_Петров", "Ольга_Смирнова", "Пётр_Сидоров", "Мария_Козлова", "Сергей_Волков"]
PLACES = ["Moscow", "Berlin", "Praha", "Oslo", "Kyiv", "Minsk", "Riga", "Tallinn", "Helsinki", "Wien"]
FLAGS = ["CM,XA,V34,IBN", "CM,IBN,IFC", "XA,V32B,V42B", "MO,IBN:example.net", "CM,XX,IBN,ITN", "300"]


def operator(i):
    """The i-th distinct operator name."""
    name = FIRST[i % len(FIRST)] + "_" + LAST[(i // len(FIRST)) % len(LAST)]
    serial = i // (len(FIRST) * len(LAST))
    if serial:
        name += "_" + str(serial)
    return name


def main():
    entries = int(sys.argv[1])
    out_path = sys.argv[2]
    rng = random.Random(entries)
    distinct = []
    lines = [";A Benchmark nodelist for Friday, December 18, 2026 -- Day number 352 : 00000",
             ";S Written for prelvik's benchmarks; every entry is invented.", ";"]

    def next_name():
        if distinct and rng.random() < 0.12:
            # A repeat of an earlier name, near or far, in another case.
            name = distinct[rng.randrange(len(distinct))]
            return "".join(c.upper() if rng.random() < 0.3 else c for c in name)
        if rng.random() < 0.001:
            name = CYRILLIC[rng.randrange(len(CYRILLIC))] + "_" + str(len(distinct))
        else:
            name = operator(len(distinct))
        distinct.append(name)
        return name

    def entry(keyword, number):
        place = PLACES[rng.randrange(len(PLACES))]
        return "%s,%d,%s_BBS,%s,%s,7-495-555-%04d,33600,%s" % (
            keyword, number, place, place, next_name(), rng.randrange(10000), FLAGS[rng.randrange(len(FLAGS))])

    node_entries = entries * 3 // 4
    made = 0
    zone = 0
    bosses = []
    while made < node_entries:
        zone += 1
        lines.append("Zone,%d,Zone_%d,Earth,%s,-Unpublished-,300,CM" % (zone, zone, next_name()))
        made += 1
        for region in range(10, 40):
            if made >= node_entries:
                break
            lines.append(";")
            lines.append("Region,%d%d,Region_%d,Earth,%s,-Unpublished-,300,CM" % (zone, region, region, next_name()))
            made += 1
            for net in range(1, 40):
                if made >= node_entries:
                    break
                net_number = zone * 1000 + region * 10 + net
                lines.append("Host,%d,Net_%d,Earth,%s,-Unpublished-,300,CM" % (net_number, net_number, next_name()))
                made += 1
                node = 0
                for hub in range(3):
                    node += 100
                    lines.append(entry("Hub", node))
                    made += 1
                    for _ in range(rng.randrange(10, 50)):
                        if made >= node_entries:
                            break
                        node += 1
                        keyword = rng.choice(["", "", "", "", "", "", "Pvt", "Hold", "Down"])
                        lines.append(entry(keyword, node))
                        made += 1
                        if rng.random() < 0.1:
                            bosses.append("%d:%d/%d" % (zone, net_number, node))
    lines.append(";")
    lines.append(";S Pointlist")
    while made < entries:
        boss = bosses[rng.randrange(len(bosses))] if bosses else "2:5020/1"
        lines.append("Boss,%s" % boss)
        for point in range(1, rng.randrange(2, 30)):
            if made >= entries:
                break
            lines.append(entry("Point", point))
            made += 1
    with open(out_path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("cp866"))
        out.write(b"\x1a")


if __name__ == "__main__":
    main()
