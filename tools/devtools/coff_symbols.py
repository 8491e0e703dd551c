"""The COFF symbol table of a linked PE file (the unstripped binary, or the
symbols file that objcopy --only-keep-debug writes): pefile does not read
it. Used by set-load-config and check-hardening."""

import struct

RECORD = 18


def symbols(pe, data):
    """Yields (name, rva) for each symbol defined in a section of the image."""
    header = pe.FILE_HEADER
    table = header.PointerToSymbolTable
    count = header.NumberOfSymbols
    if table == 0 or count == 0 or table + RECORD * count > len(data):
        return
    strings = table + RECORD * count
    index = 0
    while index < count:
        record = data[table + RECORD * index: table + RECORD * (index + 1)]
        short_name, value, section, _type, _storage, aux = struct.unpack("<8sLhHBB", record)
        if short_name[:4] == b"\0\0\0\0":
            offset = strings + struct.unpack("<L", short_name[4:])[0]
            end = data.find(b"\0", offset)
            name = data[offset: end if end >= 0 else len(data)]
        else:
            name = short_name.rstrip(b"\0")
        if 0 < section <= len(pe.sections):
            yield name, pe.sections[section - 1].VirtualAddress + value
        index += 1 + aux


def symbol_rva(pe, data, wanted):
    """The RVA of the symbol named wanted (bytes), or None."""
    for name, rva in symbols(pe, data):
        if name == wanted:
            return rva
    return None
