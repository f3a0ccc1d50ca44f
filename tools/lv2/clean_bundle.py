#!/usr/bin/env python3
"""Makes the LV2 bundle that JUCE 7.0.5 generates pass the LV2 project's validator.

Run after the generator (a post-build step of the LV2 target) on the bundle folder. Each change
is one the validator asks for and no host relies on; running it again changes nothing.

- Parameters (lv2:Parameter) are not ports: their lv2:portProperty goes (the scale points stay,
  so hosts still show the switches as Off/On).
- The plug-in carries doap:maintainer and doap:release: it is also a doap:Project.
- The default preset's state key urn:...:Program gets a property definition with a label.
- The UI lists ui:noUserResize as extension data and opts:interface as a feature: both go
  from the list they do not belong to (opts:interface stays as extension data).
"""
import re
import sys
from pathlib import Path


def clean_dsp(text: str) -> str:
    # Only inside "a lv2:Parameter" blocks; the ports' own properties stay.
    def strip_block(match: re.Match) -> str:
        block = match.group(0)
        return re.sub(r"\n\tlv2:portProperty [^;]*;", "", block)

    text = re.sub(r"\n[^\n\t][^\n]*\n\ta lv2:Parameter ;.*?\.\n", strip_block, text, flags=re.S)
    text = re.sub(r"(\n<[^>\n]+>\n(?:\t[^\n]*\n)*?\ta lv2:\w*Plugin) ;", r"\1 , doap:Project ;", text, count=1)
    return text


def clean_manifest(text: str) -> str:
    keys = sorted(set(re.findall(r"state:state \[ <([^>]+)>", text)))
    for key in keys:
        if f"<{key}>\n\ta rdf:Property" in text:
            continue
        if "@prefix rdf:" not in text:
            text = "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n" + text
        label = key.rsplit(":", 1)[-1]
        text = text.rstrip("\n") + f"\n\n<{key}>\n\ta rdf:Property ;\n\trdfs:label \"{label}\" ;\n\trdfs:range xsd:int .\n"
    return text


def remove_from_list(text: str, predicate: str, item: str) -> str:
    def fix(match: re.Match) -> str:
        items = [i.strip() for i in match.group(2).split(",")]
        kept = [i for i in items if i != item]
        if not kept:
            return ""
        return match.group(1) + " ,\n\t\t".join(kept) + " ;"
    return re.sub(r"(\n\t" + re.escape(predicate) + r"\n\t\t)([^;]*?) ;", fix, text)


def clean_ui(text: str) -> str:
    text = remove_from_list(text, "lv2:extensionData", "ui:noUserResize")
    text = remove_from_list(text, "lv2:optionalFeature", "opts:interface")
    return text


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: clean_bundle.py <bundle.lv2>", file=sys.stderr)
        return 2
    bundle = Path(sys.argv[1])
    for name, clean in (("dsp.ttl", clean_dsp), ("manifest.ttl", clean_manifest), ("ui.ttl", clean_ui)):
        path = bundle / name
        if not path.is_file():
            print(f"clean_bundle.py: {path} is missing", file=sys.stderr)
            return 1
        text = path.read_text(encoding="utf-8")
        cleaned = clean(text)
        if cleaned != text:
            path.write_text(cleaned, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
