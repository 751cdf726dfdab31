#!/usr/bin/env python3
"""Draws the counter's two short sounds and encodes them as MP3.

success: two rising bell tones (E6 then A6); error: two low falling buzzes.
Standard library for the wave; the MP3 is encoded by GStreamer's lamemp3enc
(gstreamer1.0-plugins-good), reached through ctypes, so nothing else is needed.
"""
import ctypes, math, os, struct, sys, tempfile, wave

RATE = 44100

def tone(freq, dur, vol, decay, harmonics=((1, 1.0),)):
    n = int(RATE * dur)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * decay) * min(1.0, i / (0.004 * RATE))
        s = sum(a * math.sin(2 * math.pi * freq * h * t) for h, a in harmonics)
        out.append(vol * env * s)
    return out

def mix(parts):
    length = max(off + len(p) for off, p in parts)
    buf = [0.0] * length
    for off, p in parts:
        for i, v in enumerate(p):
            buf[off + i] += v
    peak = max(abs(v) for v in buf) or 1
    return [v / peak * 0.7 for v in buf]

def success():
    bell = ((1, 1.0), (2, 0.35), (3, 0.12))
    a = tone(1318.5, 0.55, 1.0, 7.0, bell)
    b = tone(1760.0, 0.75, 1.0, 5.5, bell)
    return mix([(0, a), (int(0.12 * RATE), b)])

def error():
    buzz = ((1, 1.0), (3, 0.3), (5, 0.15))
    a = tone(311.1, 0.22, 1.0, 4.0, buzz)
    b = tone(233.1, 0.34, 1.0, 4.0, buzz)
    return mix([(0, a), (int(0.24 * RATE), b)])

def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))

def encode(wav, mp3):
    gst = ctypes.CDLL("libgstreamer-1.0.so.0")
    gst.gst_init(None, None)
    gst.gst_parse_launch.restype = ctypes.c_void_p
    gst.gst_parse_launch.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    pipe = gst.gst_parse_launch(
        f'filesrc location="{wav}" ! wavparse ! audioconvert ! audioresample ! '
        f'lamemp3enc target=bitrate bitrate=96 cbr=true ! filesink location="{mp3}"'.encode(), None)
    if not pipe:
        sys.exit("no pipeline (is gstreamer1.0-plugins-good installed?)")
    gst.gst_element_set_state.argtypes = [ctypes.c_void_p, ctypes.c_int]
    gst.gst_element_get_bus.restype = ctypes.c_void_p
    gst.gst_element_get_bus.argtypes = [ctypes.c_void_p]
    gst.gst_bus_timed_pop_filtered.restype = ctypes.c_void_p
    gst.gst_bus_timed_pop_filtered.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_int]
    gst.gst_element_set_state(pipe, 4)  # PLAYING
    bus = gst.gst_element_get_bus(pipe)
    EOS, ERROR = 1 << 0, 1 << 1
    msg = gst.gst_bus_timed_pop_filtered(bus, ctypes.c_uint64(-1), EOS | ERROR)
    gst.gst_element_set_state(pipe, 1)  # NULL
    if not msg or os.path.getsize(mp3) == 0:
        sys.exit("encoding failed")

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "audios")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, samples in (("success", success()), ("error", error())):
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, samples)
            encode(wav, os.path.join(out, name + ".mp3"))
            print(name + ".mp3", os.path.getsize(os.path.join(out, name + ".mp3")), "bytes")
