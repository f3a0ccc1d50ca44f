#!/usr/bin/env python3
"""Makes the LV2 bundle that JUCE 7.0.5 generates pass the LV2 project's validator and list the
parameters as control ports.

Run after the generator (a post-build step of the LV2 target) on the bundle folder. Each
validator change is one no host relies on; running the step again changes nothing.

- The parameters become input control ports after JUCE's own (the LV2 binary's entry points
  serve them; --first-parameter-port names the first index, which must follow JUCE's ports):
  each with the parameter's symbol, name, range and real default, and the properties and
  scale points JUCE gives it (switches: toggled, an enumeration of Off and On). The
  patch:writable/readable lists and the lv2:Parameter definitions go, so a host shows one
  control a parameter.
- The plug-in carries doap:maintainer and doap:release: it is also a doap:Project.
- The default preset's state key urn:...:Program gets a property definition with a label.
- The UI lists ui:noUserResize as extension data and opts:interface as a feature: both go
  from the list they do not belong to (opts:interface stays as extension data).
"""
import re
import sys
from pathlib import Path


PARAMETER_BLOCK = re.compile(r"\nplug:(\w+)\n\ta lv2:Parameter ;\n(.*?) \.\n", re.S)


def parameter_port(symbol: str, block: str, index: int) -> str:
    def value(key: str) -> str:
        match = re.search(r"\t" + key + r" ([^;\t\n]+)", block)
        if not match:
            raise ValueError(f"parameter {symbol} has no {key}")
        return match.group(1).strip()

    properties = re.search(r"\tlv2:portProperty ([^;]*);", block)
    properties = {p.strip() for p in properties.group(1).split(",")} if properties else set()
    lines = ["\t\ta lv2:InputPort , lv2:ControlPort ;",
             f"\t\tlv2:index {index} ;",
             f"\t\tlv2:symbol \"{symbol}\" ;",
             f"\t\tlv2:name {value('rdfs:label')} ;",
             f"\t\tlv2:default {value('lv2:default')} ;",
             f"\t\tlv2:minimum {value('lv2:minimum')} ;",
             f"\t\tlv2:maximum {value('lv2:maximum')} ;"]
    # Switches stay enumerations too: their Off/On labels are what hosts read and type.
    if properties:
        lines.append("\t\tlv2:portProperty " + " , ".join(sorted(properties)) + " ;")
    points = re.search(r"\tlv2:scalePoint (.*)$", block, re.S)
    if points:
        lines.append("\t\tlv2:scalePoint " + points.group(1).replace("\n\t", "\n\t\t").rstrip() + " ;")
    return "\n".join(lines) + "\n"


def clean_dsp(text: str, first_parameter_port: int) -> str:
    parameters = PARAMETER_BLOCK.findall(text)
    if parameters:
        # JUCE's own ports must end right before the first parameter port the binary serves.
        indices = [int(i) for i in re.findall(r"\n\t\tlv2:index (\d+) ;", text)]
        if max(indices) + 1 != first_parameter_port:
            raise ValueError(f"JUCE's ports end at {max(indices)}, the parameters start at {first_parameter_port}")
        listed = re.search(r"\n\tpatch:writable\n(.*?) ;\n", text, re.S)
        order = re.findall(r"plug:(\w+)", listed.group(1)) if listed else []
        blocks = dict(parameters)
        if sorted(order) != sorted(blocks):
            raise ValueError("the parameter list and the parameter definitions differ")
        ports = "".join("\t] , [\n" + parameter_port(symbol, blocks[symbol], first_parameter_port + i)
                        for i, symbol in enumerate(order))
        end = text.rindex("\n\t] ;\n\topts:supportedOption")
        text = text[:end + 1] + ports + text[end + 1:]
        text = PARAMETER_BLOCK.sub("", text)
        text = re.sub(r"\n\tpatch:(?:writable|readable)\n[^;]*;", "", text)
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
    args = sys.argv[1:]
    if len(args) != 3 or args[1] != "--first-parameter-port" or not args[2].isdigit():
        print("usage: clean_bundle.py <bundle.lv2> --first-parameter-port N", file=sys.stderr)
        return 2
    bundle = Path(args[0])
    first_parameter_port = int(args[2])
    cleaners = (("dsp.ttl", lambda text: clean_dsp(text, first_parameter_port)),
                ("manifest.ttl", clean_manifest), ("ui.ttl", clean_ui))
    for name, clean in cleaners:
        path = bundle / name
        if not path.is_file():
            print(f"clean_bundle.py: {path} is missing", file=sys.stderr)
            return 1
        text = path.read_text(encoding="utf-8")
        try:
            cleaned = clean(text)
        except ValueError as error:
            print(f"clean_bundle.py: {path}: {error}", file=sys.stderr)
            return 1
        if cleaned != text:
            path.write_text(cleaned, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
