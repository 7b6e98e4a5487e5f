#!/usr/bin/env python3
"""Writes the hostile saved states that once hung, crashed or misled the plug-in.

Each file in tests/fuzz/corpus/regressions/ is one exact input, replayed by
the tests (plugin, host and fuzz tests) on every run:
  processor-*.bin  a state blob as setStateInformation receives it; it is also
                   exactly what a VST 2.4 host hands over as the chunk.
  vst3-*.bin       a VST3 component state as a host hands it to setState.
Run it again only to add inputs: the files are committed as they are.
"""

import pathlib
import struct

out = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fuzz" / "corpus" / "regressions"

DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>'


def blob(text: bytes, length=None) -> bytes:
    """JUCE's XML state blob: magic "VC2!", 32-bit length, text, terminator."""
    return b"VC2!" + struct.pack("<I", len(text) if length is None else length) + text + b"\0"


def taste_state(value: bytes) -> bytes:
    return blob(DECLARATION + b' <Parameters><PARAM id="Taste" value="' + value + b'"/></Parameters>')


FRESH = taste_state(b"45.0")
assert len(FRESH) == 105

# The private part JUCE's VST3 wrapper appends: 8 zero bytes, the bypass tree
# ("JUCEPrivateData" with one property "Bypass" = false and the child count),
# the tree's size as 64 bits, the marker.
MARKER = b"JUCEPrivateData"
BYPASS_PROPERTIES = MARKER + b"\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x01\x03"


def vst3_state(tree: bytes, size=None, processor_part=FRESH) -> bytes:
    return processor_part + bytes(8) + tree + struct.pack("<Q", len(tree) if size is None else size) + MARKER


def compressed_int(value: int) -> bytes:
    """JUCE's OutputStream::writeCompressedInt for a value >= 0."""
    data = value.to_bytes(4, "little").rstrip(b"\0")
    return bytes([len(data)]) + data


inputs = {
    # A processing instruction followed by text inside an element: the reader
    # rolled back over the instruction and looped for ever.
    "processor-pi-then-text.bin":
        blob(b'<Parameters><?pi?>x<PARAM id="Taste" value="60.0"/></Parameters>'),
    # 40,000 nested elements (280,000 bytes) under a root the plug-in does not
    # accept: parsing comes first and overflowed the stack.
    "processor-nested-40000-wrong-root.bin": blob(b"<a>" * 40000 + b"</a>" * 40000),
    # 20,000 levels under the accepted root: took about 25 s.
    "processor-nested-20000.bin":
        blob(b"<Parameters>" + b"<a>" * 19999 + b"</a>" * 19999 + b"</Parameters>"),
    # Malformed UTF-8 at the end of the text: the reader's step over a lead
    # byte skipped the terminator and read past the buffer. These 12 bytes are
    # the whole input (the length field is far larger than the data).
    "processor-utf8-overread.bin": bytes.fromhex("56 43 32 21 01 04 3e 20 3c 50 3e ff"),
    "processor-parameters-then-ff.bin": blob(b"<Parameters>\xff"),
    # A hexadecimal character reference cut off by the end of the text: the
    # reader stepped over the terminator and read past the buffer.
    "processor-hex-reference-at-end.bin": blob(b"<Parameters>&#x"),
    # Stray continuation bytes in a value (BB reads as ';', A6 as '&'): the
    # reader stepped back over them to before the character it had read and
    # read the same "entity" again for ever, its text growing without end.
    "processor-value-stray-continuation-bytes.bin": taste_state(b">\xbb\xa6"),
    # A stray continuation byte (A0 reads as a space) in the entity
    # declarations: the tokeniser stepped back to before its token and copied
    # -1 bytes.
    "processor-doctype-stray-continuation-byte.bin":
        blob(b"<!DOCTYPE Parameters [ab\xa0cd]><Parameters>&e;</Parameters>"),
    # Names in overlong UTF-8 (C1 AC for "l"): restored at 80, but the save
    # wrote only the first byte of the name and did not read back, so the
    # project would reopen at the old "Taste".
    "processor-overlong-utf8-element-name.bin":
        blob(DECLARATION + b' <Parameters><\xc1\xac/><PARAM id="Taste" value="80.0"/></Parameters>'),
    "processor-overlong-utf8-attribute-name.bin":
        blob(DECLARATION + b' <Parameters><PARAM id="Taste" value="80.0" a\xc1\xac="1"/></Parameters>'),
    # A repeated attribute: "Taste" took the first value, the saved tree the last.
    "processor-duplicate-value.bin":
        blob(b'<Parameters><PARAM id="Taste" value="80.0" value="5.5"/></Parameters>'),
    # The same, followed by an error the reader reads on from (an unknown
    # entity): it forgot the first error and accepted the text after all.
    "processor-duplicate-value-then-unknown-entity.bin":
        blob(b'<Parameters><PARAM id="Taste" value="80.0" value="5.5"/>&e;</Parameters>'),
    # A repeat behind a value without quotes: the unquoted value ended the
    # attribute list with no error and the rest of the tag was read as text,
    # so the repeat went unseen. "Taste" took the first "value" (80), the save
    # wrote the last (5); with two "id"s the save wrote id="X", which reopens
    # at the default.
    "processor-duplicate-value-behind-unquoted-value.bin":
        blob(b'<Parameters><PARAM id="Taste" value="80" value="5" a=b/></Parameters>'),
    "processor-duplicate-id-behind-unquoted-value.bin":
        blob(b'<Parameters><PARAM id="Taste" id="X" value="80.0" z=u/></Parameters>'),
    # Values that read as numbers that are not finite.
    "processor-value-nan.bin": taste_state(b"nan"),
    "processor-value-minus-nan.bin": taste_state(b"-nan"),
    "processor-value-inf.bin": taste_state(b"inf"),
    "processor-value-nan-payload.bin": taste_state(b"nan(0x1)"),
    # An exponent with more digits than an int holds: the number reader
    # overflowed the int (undefined behaviour).
    "processor-value-exponent-beyond-int.bin": taste_state(b"0.9E3152587891"),
    # The private part's size field claims more than the whole state holds.
    "vst3-private-size-beyond-data.bin": vst3_state(b"", size=0x00000000FFFFF000),
    "vst3-private-size-4096.bin": vst3_state(b"", size=4096),
    # A bypass tree whose child count asks for 1.15 billion children (13.8 GB
    # of child pointers once the array's growth margin is added).
    "vst3-private-huge-child-count.bin": vst3_state(BYPASS_PROPERTIES + compressed_int(1150000000)),
    # An entity whose text refers to itself: the reader expanded it without
    # end and overflowed the stack.
    "processor-entity-refers-to-itself.bin":
        blob(DECLARATION + b' <!DOCTYPE Parameters [<!ENTITY e "x&e;">]>'
             b'<Parameters>&e;<PARAM id="Taste" value="80.0"/></Parameters>'),
    # Entities that refer to each other eight times over, four levels deep:
    # the reader took minutes and gigabytes to expand them (found by fuzzing
    # the VST3 component).
    "processor-entities-expand-exponentially.bin":
        blob(DECLARATION + b' <!DOCTYPE Parameters [<!ENTITY a "x' + b"&b;" * 8 + b'"><!ENTITY b "y' + b"&c;" * 8
             + b'"><!ENTITY c "z' + b"&d;" * 8 + b'"><!ENTITY d "' + b"0123456789" * 4 + b'">]>'
             b'<Parameters>&a;&a;&a;&a;<PARAM id="Taste" value="80.0"/></Parameters>'),
    # A private tree named by a stray continuation byte (AE, which reads as
    # '.'), then a state with an element named '.': JUCE's string pool took
    # the two names for one and handed out the first, so the save wrote AE,
    # which does not read back, and the project would reopen at the old
    # "Taste". (Found by fuzzing, with the name pooled by an earlier input.)
    "vst3-private-name-read-as-dot.bin":
        vst3_state(b"\xae\0" + compressed_int(0) + compressed_int(0),
                   processor_part=blob(DECLARATION + b' <Parameters><./><PARAM id="Taste" value="80.0"/></Parameters>')),
}

out.mkdir(parents=True, exist_ok=True)
for name, data in inputs.items():
    (out / name).write_bytes(data)
    print(f"{name}: {len(data)} bytes")
