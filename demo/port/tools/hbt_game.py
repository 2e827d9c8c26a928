"""The stand-in game: build.py bundles this file, pct_common.py and
pct_disc.py into the executable `hbt` in the build folder. It has no game in
it; it behaves like the real one on the outside:

  hbt --settings-json PATH   writes the description of its settings, exit 0
  hbt DISC                   checks the disc image, then "runs" (log lines on
                             its output, a few lines of hbt.ini in the working
                             folder, the subtitles setting turned over as from
                             the pause menu) until SIGTERM or SIGINT, exit 0

Exit codes: 2 no disc image given, 3 the image cannot be read, 4 not the
supported disc.

Test modes (environment):
  PCT_DEMO_GAME=exit:N              exit N at once
  PCT_DEMO_GAME=signal:N            kill itself with signal N
  PCT_DEMO_GAME=hang                do nothing until killed (SIGTERM's
                                    default action ends it)
  PCT_DEMO_GAME=settings:bad-json   --settings-json writes text that is not JSON
  PCT_DEMO_GAME=settings:wrong-types  ... a description whose members all
                                    have the wrong JSON types
  PCT_DEMO_GAME=settings:empty      ... a description with no settings
  PCT_DEMO_GAME=settings:none       ... exits 0 without writing anything
  PCT_DEMO_GAME=settings:exit:N     ... exits N without writing anything
  PCT_DEMO_GAME=settings:hang       ... never finishes
  PCT_DEMO_GAME_SECONDS=S           the game ends by itself after S seconds
"""

import json
import os
import signal
import sys
import time

import pct_common as pct
import pct_disc

NAME = "CRN: Harbor Bay Tales (stand-in)"


def text(en, es):
    return {"en": en, "es": es}


DISPLAY = text("Display", "Pantalla")
SOUND = text("Sound", "Sonido")
CONTROLS = text("Controls", "Controles")
LANGUAGE = text("Language", "Idioma")

# Game key codes: printable keys by their ASCII code, named keys from 256,
# the mouse from 400.
NAMED_KEYS = [
    (32, "Space", "Espacio"), (256, "Esc", "Esc"), (257, "Enter", "Intro"), (258, "Tab", "Tab"),
    (259, "Backspace", "Retroceso"), (260, "Insert", "Insertar"), (261, "Delete", "Supr"),
    (262, "Right", "Derecha"), (263, "Left", "Izquierda"), (264, "Down", "Abajo"), (265, "Up", "Arriba"),
    (266, "Page Up", "Re Pág"), (267, "Page Down", "Av Pág"), (268, "Home", "Inicio"), (269, "End", "Fin"),
    (280, "Caps Lock", "Bloq Mayús"),
    (330, "Num .", "Num ."), (331, "Num /", "Num /"), (332, "Num *", "Num *"), (333, "Num -", "Num -"),
    (334, "Num +", "Num +"),
    (340, "Shift", "Mayús"), (341, "Ctrl", "Ctrl"), (342, "Alt", "Alt"),
    (400, "Left mouse button", "Botón izquierdo"), (401, "Right mouse button", "Botón derecho"),
    (402, "Middle mouse button", "Botón central"), (405, "Wheel up", "Rueda arriba"),
    (406, "Wheel down", "Rueda abajo"),
]


def key_names():
    names = [(code, en, es) for code, en, es in NAMED_KEYS]
    for c in "',-./;=[\\]`":
        names.append((ord(c), c, c))
    for c in "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ":
        names.append((ord(c), c, c))
    for i in range(12):
        names.append((290 + i, "F%d" % (i + 1), "F%d" % (i + 1)))
    for i in range(10):
        names.append((320 + i, "Num %d" % i, "Num %d" % i))
    names.sort()
    return [{"code": code, "name": text(en, es)} for code, en, es in names]


def toggle(key, page, section, label, help_text, default, **extra):
    s = {"key": key, "type": "toggle", "page": page, "section": section, "label": label, "help": help_text,
         "default": default}
    s.update(extra)
    return s


def integer(key, page, section, label, help_text, default, lo, hi, fmt):
    return {"key": key, "type": "integer", "page": page, "section": section, "label": label, "help": help_text,
            "default": default, "min": lo, "max": hi, "format": fmt}


def choice(key, page, section, label, help_text, default, choices):
    return {"key": key, "type": "choice", "page": page, "section": section, "label": label, "help": help_text,
            "default": default, "choices": [{"value": v, "label": l} for v, l in choices]}


def binding(key, label, group, default, partner="", optional=False, hidden=False, section=None):
    s = {"key": key, "type": "key", "page": CONTROLS,
         "section": section or text("Movement", "Movimiento"), "label": label,
         "help": text("Click, then press a key or a mouse button. Right-click clears a second key.",
                      "Haz clic y pulsa una tecla o un botón del ratón. El clic derecho borra una segunda tecla."),
         "default": default, "group": group, "optional": optional}
    if partner:
        s["partner"] = partner
    if hidden:
        s["hidden"] = True
    return s


MOVES = [
    ("up", text("Walk forward", "Avanzar"), 87, 265),
    ("down", text("Walk back", "Retroceder"), 83, 264),
    ("left", text("Step left", "Paso a la izquierda"), 65, 263),
    ("right", text("Step right", "Paso a la derecha"), 68, 262),
]


def description():
    window = text("Window", "Ventana")
    picture = text("Picture", "Imagen")
    settings = [
        toggle("display.fullscreen", DISPLAY, window, text("Full screen", "Pantalla completa"),
               text("Fills the whole screen instead of a window.", "Ocupa toda la pantalla en lugar de una ventana."),
               1),
        toggle("display.vsync", DISPLAY, window, text("Vertical sync", "Sincronización vertical"),
               text("Waits for the screen between frames: no tearing.",
                    "Espera a la pantalla entre imágenes: sin cortes."), 1, alias="vsync"),
        choice("display.aspect", DISPLAY, picture, text("Aspect ratio", "Relación de aspecto"),
               text("The shape of the picture.", "La forma de la imagen."), 1,
               [(0, text("4:3", "4:3")), (1, text("16:9", "16:9")), (2, text("16:10", "16:10"))]),
        choice("display.fps_cap", DISPLAY, picture, text("Frame rate cap", "Límite de imágenes por segundo"),
               text("The most frames per second the game draws.",
                    "Las imágenes por segundo que el juego dibuja como mucho."), 60,
               [(30, text("30 per second", "30 por segundo")), (60, text("60 per second", "60 por segundo")),
                (120, text("120 per second", "120 por segundo")), (0, text("No limit", "Sin límite"))]),
        integer("display.hud_scale", DISPLAY, picture, text("HUD size", "Tamaño del HUD"),
                text("How big the map, the clock and the notes are.",
                     "El tamaño del mapa, el reloj y las notas."), 100, 50, 150, "%d%%"),
        integer("audio.master", SOUND, text("Volume", "Volumen"), text("Master volume", "Volumen general"),
                text("Everything the game plays.", "Todo lo que suena en el juego."), 80, 0, 100, "%d%%"),
        integer("audio.music", SOUND, text("Volume", "Volumen"), text("Music", "Música"),
                text("The music alone.", "Solo la música."), 70, 0, 100, "%d%%"),
        choice("audio.output", SOUND, text("Output", "Salida"), text("Speakers", "Altavoces"),
               text("How many speakers the sound is mixed for.", "Para cuántos altavoces se mezcla el sonido."), 0,
               [(0, text("Stereo", "Estéreo")), (1, text("Surround", "Envolvente"))]),
        toggle("audio.subtitles", SOUND, text("Output", "Salida"), text("Subtitles", "Subtítulos"),
               text("Shows what is said.", "Muestra lo que se dice."), 1),
        {"key": "audio.quiet_evening", "type": "action", "page": SOUND, "section": text("Output", "Salida"),
         "label": text("Quiet evening", "Noche tranquila"),
         "help": text("Turns the volume and the music down.", "Baja el volumen y la música."),
         "button": text("Turn it down", "Bajar"), "sets": [["audio.master", 40], ["audio.music", 20]]},
    ]
    for name, label, main, second in MOVES:
        settings.append(binding("key." + name, label, "move", main, partner="key." + name + "2"))
        settings.append(binding("key." + name + "2", label, "move", second, optional=True, hidden=True))
    actions = text("Actions", "Acciones")
    settings += [
        binding("key.jump", text("Jump", "Saltar"), "action", 32, section=actions),
        binding("key.interact", text("Talk and use", "Hablar y usar"), "action", 69, section=actions),
        binding("key.map", text("Map", "Mapa"), "action", 77, section=actions),
        binding("key.photo", text("Camera", "Cámara"), "action", 0, optional=True, section=actions),
        binding("key.menu", text("Pause menu", "Menú de pausa"), "system", 256, section=actions),
    ]
    presets = text("Presets", "Preajustes")
    settings.append({
        "key": "controls.preset_wasd", "type": "action", "page": CONTROLS, "section": presets,
        "label": text("Movement keys", "Teclas de movimiento"),
        "help": text("W, A, S and D to walk, the arrows as second keys.",
                     "W, A, S y D para andar, las flechas como segundas teclas."),
        "button": text("Use WASD", "Usar WASD"), "confirm": True,
        "sets": [["key." + n, m] for n, _, m, _ in MOVES] + [["key." + n + "2", s] for n, _, _, s in MOVES]})
    settings.append({
        "key": "controls.preset_arrows", "type": "action", "page": CONTROLS, "section": presets,
        "label": text("Arrow keys only", "Solo las flechas"),
        "help": text("The arrows to walk, no second keys.", "Las flechas para andar, sin segundas teclas."),
        "button": text("Use the arrows", "Usar las flechas"), "confirm": True,
        "sets": [["key." + n + "2", 0] for n, _, _, _ in MOVES] + [["key." + n, s] for n, _, _, s in MOVES]})
    settings += [
        choice("ui.language", LANGUAGE, text("Language", "Idioma"), text("Language", "Idioma"),
               text("The language of the game and of the launcher.", "El idioma del juego y del lanzador."), 0,
               [(0, text("English", "English")), (1, text("Español", "Español"))]),
        choice("game.text_speed", LANGUAGE, text("Text", "Texto"), text("Text speed", "Velocidad del texto"),
               text("How fast the words of a conversation appear.",
                    "La rapidez con la que aparecen las palabras de una conversación."), 1,
               [(0, text("Slow", "Lenta")), (1, text("Normal", "Normal")), (2, text("Fast", "Rápida"))]),
    ]
    return {"game": NAME, "settings": settings, "keys": key_names()}


def wrong_types():
    # Every member the launcher reads, each of another JSON type.
    return {"settings": [
        {"key": 7, "type": ["toggle"], "page": "Display", "section": 3, "label": None, "help": False,
         "default": "1"},
        {"key": "weird.integer", "type": "integer", "page": {"en": 5}, "min": "0", "max": [100],
         "format": 12, "label": {"en": ["x"], "es": 1}},
        {"key": "weird.choice", "type": "choice", "choices": {"value": 1}, "hidden": "yes"},
        {"key": "weird.key", "type": "key", "optional": "true", "group": 4, "partner": 9},
        {"key": "weird.action", "type": "action", "sets": [["audio.master"], "x", [1, 2]], "confirm": 1},
    ], "keys": {"code": 32}}


def settings_json(path, mode):
    if mode == "settings:none":
        return 0
    if mode.startswith("settings:exit:"):
        try:
            return int(mode[len("settings:exit:"):])
        except ValueError:
            return 1
    if mode == "settings:hang":
        while True:
            time.sleep(3600)
    if mode == "settings:bad-json":
        data = b'{"settings": [{"key": "display.fullscreen", "type": "toggle",'
    else:
        value = {"settings": []} if mode == "settings:empty" else \
            wrong_types() if mode == "settings:wrong-types" else description()
        data = (json.dumps(value, ensure_ascii=False, indent=1) + "\n").encode("utf-8")
    try:
        pct.write_atomic(path, data)
    except OSError as e:
        say("hbt: could not write %s (%s)" % (path, e.strerror or e))
        return 1
    return 0


# --- hbt.ini -------------------------------------------------------------------

def read_ini(path):
    data = pct.read_regular(path, None)
    if data is None:
        return []
    content = data.decode("utf-8", "surrogateescape")
    lines = content.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def entry(line):
    """(key, value) of an entry line, or None for comments and other text."""
    stripped = line.strip(" \t")
    if not stripped or stripped[0] in "#;" or "=" not in stripped:
        return None
    key, value = stripped.split("=", 1)
    return key.strip(), value.strip()


def update_ini(path, values):
    """Sets `values` in the ini, keeping every other line as it was."""
    lines = read_ini(path)
    written = set()
    out = []
    for line in lines:
        e = entry(line)
        if e and e[0] in values:
            out.append("%s=%s" % (e[0], values[e[0]]))
            written.add(e[0])
        else:
            out.append(line)
    for key in sorted(values):
        if key not in written:
            out.append("%s=%s" % (key, values[key]))
    pct.write_atomic(path, ("\n".join(out) + "\n").encode("utf-8", "surrogateescape"))


def current_settings(path):
    found = {}
    for line in read_ini(path):
        e = entry(line)
        if e:
            found[e[0]] = e[1]
    values = {}
    for s in description()["settings"]:
        if s["type"] == "action":
            continue
        raw = found.get(s["key"], found.get(s.get("alias", ""), None))
        try:
            v = int(raw) if raw is not None else s["default"]
        except ValueError:
            v = s["default"]
        values[s["key"]] = v
    return values


# --- running -------------------------------------------------------------------

def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Stop(object):
    requested = 0


def on_signal(number, frame):
    Stop.requested = number


def play(disc):
    try:
        _, _, image = pct_disc.check(disc)
        image.close()
    except pct_disc.DiscError as e:
        say("hbt: " + e.message)
        return 3 if e.code == "unreadable" else 4
    ini = os.path.join(os.getcwd(), "hbt.ini")
    say("hbt: %s" % NAME)
    say("hbt: disc %s (boot %s)" % (disc, pct_disc.SUPPORTED_BOOT))
    values = current_settings(ini)
    for key in sorted(values):
        say("hbt: setting %s = %d" % (key, values[key]))
    runs = 0
    for line in read_ini(ini):
        e = entry(line)
        if e and e[0] == "game.runs":
            try:
                runs = int(e[1])
            except ValueError:
                runs = 0
    # As a player would in the pause menu: the subtitles are turned over, so
    # the launcher finds a changed setting when it reads the ini again.
    subtitles = 0 if values.get("audio.subtitles", 1) else 1
    try:
        update_ini(ini, {"game.runs": str(runs + 1), "game.last_started": str(int(time.time())),
                         "audio.subtitles": str(subtitles)})
        say("hbt: pause menu: subtitles %s" % ("on" if subtitles else "off"))
    except OSError as e:
        say("hbt: could not write %s (%s)" % (ini, e.strerror or e))
    say("hbt: running; close it with SIGTERM or SIGINT")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        limit = float(os.environ.get("PCT_DEMO_GAME_SECONDS", ""))
    except ValueError:
        limit = None
    start = time.time()
    frame = 0
    while not Stop.requested:
        elapsed = time.time() - start
        if limit is not None and elapsed >= limit:
            break
        time.sleep(0.05 if limit is None else max(0.0, min(0.05, limit - elapsed)))
        frame += 1
        if frame % 100 == 0:
            say("hbt: %d s played" % int(elapsed))
    seconds = int(time.time() - start)
    try:
        update_ini(ini, {"game.last_seconds": str(seconds)})
    except OSError:
        pass
    say("hbt: closed after %d s%s" % (seconds, " (signal %d)" % Stop.requested if Stop.requested else ""))
    return 0


def main(argv):
    mode = os.environ.get("PCT_DEMO_GAME", "")
    if argv[:1] == ["--settings-json"]:
        if len(argv) != 2:
            sys.stderr.write("usage: hbt --settings-json PATH\n")
            return 1
        return settings_json(argv[1], mode)
    if mode.startswith("exit:"):
        try:
            return int(mode[5:])
        except ValueError:
            return 1
    if mode.startswith("signal:"):
        try:
            number = int(mode[7:])
        except ValueError:
            return 1
        try:
            signal.signal(number, signal.SIG_DFL)
        except (ValueError, OSError, RuntimeError):
            pass  # SIGKILL and SIGSTOP have no handler to reset
        try:
            os.kill(os.getpid(), number)
        except (ValueError, OSError):
            return 1
        time.sleep(1)
        return 1
    if mode == "hang":
        while True:
            time.sleep(3600)
    if not argv or not argv[0]:
        say("hbt: no disc image given: hbt DISC-IMAGE")
        return 2
    return play(argv[0])
