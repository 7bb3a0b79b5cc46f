#!/usr/bin/env python3
"""Extracts the GeoNames places poibuild reads from the cities500 table.

    geonames_extract.py CITIES500_TXT ROADS_GEOJSON_GZ OUT_TSV_GZ

Keeps, unchanged and in the table's order, the rows of country CN and the
rows of country SE whose point lies inside the bounds of every coordinate of
the road file (the sample city), and writes them gzip-compressed at level 9
without a name or time stamp in the gzip header, so that the output depends
on the input only. Prints the counts PROVENANCE.md gives.
"""
import gzip
import json
import re
import sys


def bounds(path):
    lon0 = lat0 = float("inf")
    lon1 = lat1 = float("-inf")

    def walk(c):
        nonlocal lon0, lat0, lon1, lat1
        if c and isinstance(c[0], (int, float)):
            lon0, lon1 = min(lon0, c[0]), max(lon1, c[0])
            lat0, lat1 = min(lat0, c[1]), max(lat1, c[1])
        else:
            for x in c:
                walk(x)

    with gzip.open(path, "rt", encoding="utf-8") as f:
        for feature in json.load(f)["features"]:
            geometry = feature.get("geometry") or {}
            walk(geometry.get("coordinates") or [])
    return lon0, lat0, lon1, lat1


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, roads, out = sys.argv[1:]
    lon0, lat0, lon1, lat1 = bounds(roads)
    han = re.compile(r"^[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]+$")
    kept = []
    cn = cn_han = se = 0
    with open(source, encoding="utf-8", newline="\n") as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 19:
                continue
            if cols[8] == "CN":
                cn += 1
                if any(han.match(a) for a in cols[3].split(",")):
                    cn_han += 1
                kept.append(line)
            elif cols[8] == "SE":
                lat, lon = float(cols[4]), float(cols[5])
                if lon0 <= lon <= lon1 and lat0 <= lat <= lat1:
                    se += 1
                    kept.append(line)
    with open(out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write("".join(kept).encode("utf-8"))
    print(f"bounds {lon0} {lat0} {lon1} {lat1}")
    print(f"CN rows {cn}, with a Chinese-character name {cn_han}; SE rows kept {se}")


if __name__ == "__main__":
    main()
