#!/usr/bin/python3
"""A client of libTavrinLink.so through ctypes, late bound: creates VNA_17R by
its ProgID from the component registry, calls its methods by name with
Variant arguments, calibrates the transmission with a through, measures S21
and prints it as GetData answers it ("frequency,dB,frequency,dB,...").

Register the library once (kx52-regsvr /usr/local/lib/libTavrinLink.so).
KX52_DEVICE=sim runs it on the simulator; KX52_UI=auto answers the
calibration prompts with their default buttons.
"""
import ctypes
import os
import sys

VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_TEXT, VT_BOOL = 0, 2, 3, 4, 5, 8, 11
OK = 0


class _Value(ctypes.Union):
    _fields_ = [("i2", ctypes.c_int16), ("i4", ctypes.c_int32), ("r4", ctypes.c_float),
                ("r8", ctypes.c_double), ("boolean", ctypes.c_int16), ("text", ctypes.c_void_p),
                ("ref", ctypes.c_void_p)]


class Variant(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("u", _Value)]


class Error(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int32), ("source", ctypes.c_char * 64),
                ("description", ctypes.c_char * 256)]


class _Object(ctypes.Structure):
    pass


_IdsOfNames = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.POINTER(_Object),
                               ctypes.POINTER(ctypes.c_char_p), ctypes.c_int32,
                               ctypes.POINTER(ctypes.c_int32))
_Invoke = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.POINTER(_Object), ctypes.c_int32,
                           ctypes.POINTER(Variant), ctypes.c_int32, ctypes.POINTER(Variant),
                           ctypes.POINTER(Error))
_Release = ctypes.CFUNCTYPE(None, ctypes.POINTER(_Object))
_FreeText = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


class _Vtbl(ctypes.Structure):
    _fields_ = [("ids_of_names", _IdsOfNames), ("invoke", _Invoke), ("release", _Release),
                ("free_text", _FreeText)]


_Object._fields_ = [("vtbl", ctypes.POINTER(_Vtbl))]


class AutomationError(Exception):
    pass


def _variant(value):
    v = Variant()
    if value is None:
        v.vt = VT_EMPTY
    elif isinstance(value, bool):
        v.vt, v.u.boolean = VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        v.vt, v.u.i4 = VT_I4, value
    elif isinstance(value, float):
        v.vt, v.u.r8 = VT_R8, value
    else:
        v.vt = VT_TEXT  # the caller points it at the text it keeps
    return v


class Dispatch:
    """An automation object: its methods called by name."""

    def __init__(self, pointer, keep):
        self._p = pointer
        self._vtbl = pointer.contents.vtbl.contents
        self._keep = keep  # the library stays loaded while the object lives

    def call(self, name, *args):
        names = (ctypes.c_char_p * 1)(name.encode("utf-8"))
        member = ctypes.c_int32()
        if self._vtbl.ids_of_names(self._p, names, 1, ctypes.byref(member)) != OK:
            raise AutomationError("no method " + name)
        values = [_variant(a) for a in args]
        texts = [ctypes.c_char_p(str(a).encode("utf-8")) for a in args]  # alive for the call
        for v, t in zip(values, texts):
            if v.vt == VT_TEXT:
                v.u.text = ctypes.cast(t, ctypes.c_void_p)
        array = (Variant * max(len(values), 1))(*values)
        result, error = Variant(), Error()
        rc = self._vtbl.invoke(self._p, member, array, len(values), ctypes.byref(result),
                               ctypes.byref(error))
        if rc != OK:
            raise AutomationError("%s: error %d: %s" %
                                  (name, error.number, error.description.decode("utf-8", "replace")))
        if result.vt == VT_TEXT:
            text = ctypes.string_at(result.u.text).decode("utf-8") if result.u.text else ""
            self._vtbl.free_text(result.u.text)
            return text
        return {VT_I2: result.u.i2, VT_I4: result.u.i4, VT_R4: result.u.r4, VT_R8: result.u.r8,
                VT_BOOL: result.u.boolean != 0}.get(result.vt)

    def release(self):
        if self._p:
            self._vtbl.release(self._p)
            self._p = None


def create_object(prog_id):
    """The class registered under prog_id in the component registry file."""
    registry = os.environ.get("KX52_COMPONENTS") or os.path.join(
        os.path.expanduser("~"), ".local", "share", "kx52", "components")
    with open(registry, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) >= 4 and fields[0].upper() == prog_id.upper():
                library = ctypes.CDLL(fields[2], mode=os.RTLD_NOW | os.RTLD_LOCAL)
                create = getattr(library, fields[3] + "_CreateObject")
                create.restype = ctypes.c_int32
                create.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(_Object)),
                                   ctypes.POINTER(Error)]
                pointer, error = ctypes.POINTER(_Object)(), Error()
                if create(prog_id.encode("utf-8"), ctypes.byref(pointer), ctypes.byref(error)) != OK:
                    raise AutomationError(error.description.decode("utf-8", "replace"))
                return Dispatch(pointer, library)
    raise AutomationError(prog_id + " is not registered in " + registry)


def expect(answer, what):
    if answer != "OK":
        raise AutomationError('%s answered "%s"' % (what, answer))


def main():
    vna = create_object("TavrinLink.VNA_17R")
    try:
        serial = vna.call("FND")
        if serial <= 0:
            raise AutomationError("no analyser found")
        print("analyser", serial, file=sys.stderr)
        # 100 MHz to 1100 MHz in 50 MHz steps, 0 dBm, 1 kHz IF bandwidth.
        expect(vna.call("SetFreqPlan", 100.0, 50.0, 21, 0.0, 1000), "SetFreqPlan")
        expect(vna.call("MeasCal", "S21", "THRU"), "MeasCal")  # the through connected
        expect(vna.call("AppCal", "S21"), "AppCal")
        expect(vna.call("Measure", "S21"), "Measure")  # the device in its place
        print(vna.call("GetData", "S21", "LOGMAG", 0))
        vna.call("CloseVNA")
    finally:
        vna.release()


if __name__ == "__main__":
    try:
        main()
    except (AutomationError, OSError) as e:
        print(e, file=sys.stderr)
        sys.exit(1)
