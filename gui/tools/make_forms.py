#!/usr/bin/env python3
"""Writes the Qt Designer forms from the dialog templates.

Each template is kept here in dialog units, in template order (which is also
the tab order). Positions and sizes become pixels through the dialog font's
base units, measured as Windows does: the average width of A-Z a-z and the
font height. Run it from anywhere; it rewrites the .ui files next to this
folder.
"""
from pathlib import Path
from xml.sax.saxutils import escape

HERE = Path(__file__).resolve().parent.parent

# Base units of the 10-point page font and of the about box's 9-point font.
PAGE_UNITS = (7, 13)
ABOUT_UNITS = (6, 12)
COMBO_VISIBLE_HEIGHT = 14  # a combo's template height is its drop-down list

# kind, identifier (None for IDC_STATIC), text, x, y, cx, cy, options
MAIN = [
    ("tab", 1021, "", 8, 4, 453, 323, {}),
    ("static", None, "Device:", 355, 3, 29, 8, {}),
    ("combo", 1051, "", 383, 2, 73, 30, {}),
]

FW = [
    ("button", 1001, "Open", 358, 8, 39, 17, {}),
    ("edit", 1015, "", 64, 10, 286, 13, {}),
    ("static", None, "Hex File:", 22, 12, 38, 8, {}),
    ("button", 1003, "Burn", 374, 271, 48, 25, {}),
    ("edit", 1006, "", 95, 52, 41, 13, {"readonly": True}),
    ("edit", 1007, "", 118, 91, 35, 12, {"hidden": True}),
    ("edit", 1008, "", 95, 71, 41, 13, {"readonly": True}),
    ("static", None, "ms", 414, 69, 8, 8, {"hidden": True}),
    ("edit", 1009, "", 160, 91, 35, 12, {"hidden": True}),
    ("static", None, "Packet Num:", 43, 57, 49, 8, {}),
    ("static", None, "Packet Size:", 43, 73, 49, 8, {}),
    ("static", None, "Delay:", 305, 30, 41, 8, {"hidden": True}),
    ("static", None, "Block Erase:", 345, 37, 48, 8, {"hidden": True}),
    ("group", None, "Parameter", 19, 39, 406, 59, {}),
    ("group", None, "Display Log", 239, 101, 188, 165, {}),
    ("log", 1018, "", 243, 111, 179, 150, {"hscroll": True}),
    ("group", None, "Display Data", 20, 101, 217, 165, {}),
    ("gradient", 1010, "", 21, 276, 298, 16, {}),
    ("combo", 1020, "", 234, 52, 48, 30, {}),
    ("static", None, "Memory Size:", 183, 55, 49, 8, {}),
    ("dump", 1017, "", 24, 110, 209, 150, {}),
    ("static", 1019, "", 326, 278, 25, 12, {}),
    ("static", None, "ms", 414, 53, 8, 8, {"hidden": True}),
    ("static", None, "Burn Type:", 370, 97, 41, 8, {"hidden": True}),
    ("combo", 1021, "", 317, 97, 48, 30, {"hidden": True}),
    ("button", 1048, "GetFWVer", 332, 51, 50, 14, {}),
    ("button", 1049, "Get Crc", 332, 73, 50, 14, {}),
    ("static", None, "CRC:", 215, 73, 17, 8, {}),
    ("combo", 1022, "", 234, 72, 48, 30, {}),
]

OSD = [
    ("group", None, "OSD Parameter", 2, 7, 291, 300, {}),
    ("group", None, "Display Log", 295, 7, 157, 299, {}),
    ("log", 1022, "", 298, 18, 151, 255, {}),
    ("button", 1005, "Clear", 300, 278, 145, 19, {}),
    ("static", 1025, "Color Start Addr:0x", 14, 42, 77, 8, {}),
    ("static", 1029, "Color File:", 14, 66, 45, 8, {}),
    ("edit", 1030, "", 94, 38, 40, 14, {}),
    ("edit", 1031, "", 60, 65, 231, 14, {}),
    ("button", 1032, "OpenColorFile", 226, 38, 60, 14, {}),
    ("static", 1033, "Cmd Start Addr:0x", 14, 121, 69, 8, {}),
    ("static", 1034, "Cmd File:", 14, 145, 37, 8, {}),
    ("edit", 1035, "", 94, 117, 40, 14, {}),
    ("edit", 1036, "", 60, 144, 231, 14, {}),
    ("static", 1037, "Font Start Addr:0x", 14, 204, 73, 8, {}),
    ("static", 1038, "Font File:", 14, 229, 41, 8, {}),
    ("edit", 1039, "", 94, 201, 40, 14, {}),
    ("edit", 1040, "", 60, 225, 231, 14, {}),
    ("button", 1041, "OpenCmdFile", 226, 119, 60, 14, {}),
    ("button", 1042, "OpenFontFile", 226, 200, 60, 14, {}),
    ("button", 1043, "Burn", 226, 278, 60, 19, {}),
    ("group", 1044, "Font", 4, 187, 289, 65, {}),
    ("group", 1045, "Cmd", 4, 105, 289, 65, {}),
    ("group", 1046, "Color", 4, 25, 289, 65, {}),
    ("progress", 1010, "", 4, 257, 284, 16, {}),
]

# The production page is ours: widgets named by their role, in Qt layouts whose
# stretch factors share out the page's height (the tiles three fifths, the
# records the rest, also of the room a line monitor adds, while the records
# table keeps a few rows in sight; the shift's figures keep their width). Widgets are (kind, name, text, options); a layout is
# ("vbox" | "hbox", name, stretch factors, items) or ("grid", name, column
# stretch factors, [(row, column, row span, column span, item)]); a group box
# is ("groupbox", name, title, layout); ("space", name, width) a fixed gap.
PRODUCTION = ("vbox", "pageLayout", [0, 0, 3, 2], [
    ("groupbox", "jobBox", "Job", ("grid", "jobLayout", [0, 1, 0, 0, 0, 0], [
        (0, 0, 1, 1, ("static", "jobCaption", "Job:", {})),
        (0, 1, 1, 1, ("static", "jobNameLabel", "", {})),
        (0, 2, 1, 1, ("check", "operatorModeCheck", "Operator mode", {})),
        (0, 3, 1, 1, ("button", "openJobButton", "Open Job…", {})),
        (0, 4, 1, 1, ("button", "saveJobButton", "Save Job…", {})),
        (0, 5, 1, 1, ("button", "usePagesButton", "Pages", {})),
        (1, 0, 1, 1, ("static", "imageCaption", "Image:", {})),
        (1, 1, 1, 5, ("static", "imageLabel", "", {})),
        (2, 0, 1, 1, ("static", "optionsCaption", "Options:", {})),
        (2, 1, 1, 1, ("static", "optionsLabel", "", {})),
        (2, 2, 1, 4, ("check", "alsoOsdCheck", "Also burn the OSD files", {})),
        (3, 0, 1, 1, ("static", "recordsCaption", "Records:", {})),
        (3, 1, 1, 3, ("edit", "recordsPathEdit", "", {})),
        (3, 4, 1, 1, ("button", "chooseRecordsButton", "Choose", {})),
        (3, 5, 1, 1, ("button", "openRecordsFolderButton", "Open Folder", {})),
    ])),
    ("hbox", "runLayout", [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1], [
        ("button", "startButton", "Start", {"min_width": 60}),
        ("button", "stopButton", "Stop", {"min_width": 60}),
        ("space", "runSpacer", 18),
        ("static", "passedCaption", "Passed:", {}),
        ("static", "passedCount", "0", {"min_width": 24}),
        ("static", "failedCaption", "Failed:", {}),
        ("static", "failedCount", "0", {"min_width": 24}),
        ("static", "totalCaption", "Total:", {}),
        ("static", "totalCount", "0", {"min_width": 24}),
        ("space", "stateSpacer", 6),
        ("static", "runStateLabel", "", {}),
    ]),
    ("groupbox", "boardsBox", "Boards", ("vbox", "boardsLayout", [1], [
        ("tiles", "boardTiles", "", {}),
    ])),
    ("hbox", "recordsRowLayout", [1, 0], [
        ("groupbox", "recordsBox", "Records", ("vbox", "recordsLayout", [1, 0], [
            ("table", "recordsTable", "", {"min_height": 56}),
            # The run's notes (the records database's among them), shown once there is one.
            ("log", "runNotes", "", {"hidden": True, "hscroll": True}),
        ])),
        ("groupbox", "shiftBox", "Shift", ("vbox", "shiftLayout", [1], [
            ("chart", "shiftChart", "", {"fixed_width": 159}),
        ])),
    ]),
])

ABOUT = [
    ("icon", None, "", 14, 14, 20, 20, {}),
    ("static", None, "QX USB Programmer，1.1.9 版", 42, 14, 114, 8, {}),
    ("static", None, "版权所有 (C) 保留所有权利。", 42, 26, 114, 18, {}),
    ("default", 1, "确定", 139, 59, 50, 14, {}),
]

CLASSES = {
    "button": "QPushButton", "default": "QPushButton", "edit": "QLineEdit", "log": "QPlainTextEdit",
    "static": "QLabel", "icon": "QLabel", "group": "QGroupBox", "combo": "QComboBox",
    "progress": "QProgressBar", "gradient": "CGradientProgressCtrl", "tab": "CTabCtrl",
    "dump": "CDataDumpView",
    "check": "QCheckBox", "tiles": "CBoardTiles", "table": "QTableWidget", "chart": "CShiftChart",
}
FOCUSLESS = {"static", "icon", "group", "progress", "gradient", "tab", "tiles", "chart"}
CUSTOM = {
    "CGradientProgressCtrl": ("QProgressBar", "GradientProgressCtrl.h"),
    "CTabCtrl": ("QWidget", "TabCtrl.h"),
    "CDataDumpView": ("QListView", "DataDumpView.h"),
    "CBoardTiles": ("QScrollArea", "BoardTiles.h"),
    "CShiftChart": ("QWidget", "ShiftChart.h"),
}


def to_pixels(units, x, y, cx, cy):
    bx, by = units
    mul = lambda v, b, d: (v * b + d // 2) // d  # MulDiv rounds to nearest
    return mul(x, bx, 4), mul(y, by, 8), mul(cx, bx, 4), mul(cy, by, 8)


def name_of(index, ident):
    return f"IDC_{ident}" if ident is not None else f"IDC_STATIC_{index}"


def prop(name, body):
    return f'    <property name="{name}">{body}</property>\n'


def string(text):
    return f"<string>{escape(text)}</string>"


def widget(units, index, control):
    kind, ident, text, x, y, cx, cy, opts = control
    if kind == "combo":
        cy = COMBO_VISIBLE_HEIGHT
    px, py, pw, ph = to_pixels(units, x, y, cx, cy)
    out = f'   <widget class="{CLASSES[kind]}" name="{name_of(index, ident)}">\n'
    out += prop("geometry", f"<rect><x>{px}</x><y>{py}</y><width>{pw}</width><height>{ph}</height></rect>")
    return out + widget_properties(kind, text, opts)


def widget_properties(kind, text, opts):
    out = ""
    if kind in ("button", "default", "static", "check"):
        out += prop("text", string(text))
    if kind == "group":
        out += prop("title", string(text))
    if kind == "static":
        out += prop("alignment", "<set>Qt::AlignLeading|Qt::AlignLeft|Qt::AlignTop</set>")
        out += prop("wordWrap", "<bool>true</bool>")
    if kind in ("button", "default"):
        out += prop("autoDefault", "<bool>false</bool>" if kind == "button" else "<bool>true</bool>")
        if kind == "default":
            out += prop("default", "<bool>true</bool>")
    if kind == "edit" and opts.get("readonly"):
        out += prop("readOnly", "<bool>true</bool>")
    if kind == "log":
        out += prop("readOnly", "<bool>true</bool>")
        out += prop("verticalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOn</enum>")
        # Every log and dump panel scrolls horizontally instead of wrapping.
        out += prop("lineWrapMode", "<enum>QPlainTextEdit::NoWrap</enum>")
        hbar = "ScrollBarAlwaysOn" if opts.get("hscroll") else "ScrollBarAlwaysOff"
        out += prop("horizontalScrollBarPolicy", f"<enum>Qt::{hbar}</enum>")
    if kind == "dump":  # the data panel: rows of the image, formatted as they come into view
        out += prop("verticalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOn</enum>")
        out += prop("horizontalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOff</enum>")
    if kind in ("progress", "gradient"):
        out += prop("textVisible", "<bool>false</bool>")
        out += prop("value", "<number>0</number>")
    if kind in FOCUSLESS:
        out += prop("focusPolicy", "<enum>Qt::NoFocus</enum>")
    if opts.get("hidden"):
        out += prop("visible", "<bool>false</bool>")
    out += "   </widget>\n"
    return out


def form(path, form_class, base, title, units, size, controls):
    w, h = to_pixels(units, 0, 0, *size)[2:]
    body = "".join(widget(units, i + 1, c) for i, c in enumerate(controls))
    stops = [name_of(i + 1, c[1]) for i, c in enumerate(controls) if c[0] not in FOCUSLESS]
    customs = sorted({CLASSES[c[0]] for c in controls if CLASSES[c[0]] in CUSTOM})
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">\n'
    text += " <!-- Generated by tools/make_forms.py from the dialog template. -->\n"
    text += f" <class>{form_class}</class>\n"
    text += f' <widget class="{base}" name="{form_class}">\n'
    text += prop("geometry", f"<rect><x>0</x><y>0</y><width>{w}</width><height>{h}</height></rect>")
    if base == "QDialog":  # fixed-size windows; the pages take the size of their tab area
        text += prop("minimumSize", f"<size><width>{w}</width><height>{h}</height></size>")
        text += prop("maximumSize", f"<size><width>{w}</width><height>{h}</height></size>")
    if title:
        text += prop("windowTitle", string(title))
    text += body
    text += " </widget>\n"
    text += custom_widgets(customs)
    if stops:
        text += " <tabstops>\n" + "".join(f"  <tabstop>{s}</tabstop>\n" for s in stops) + " </tabstops>\n"
    text += " <resources/>\n <connections/>\n</ui>\n"
    (HERE / path).write_text(text, encoding="utf-8")


LAYOUT_CLASSES = {"vbox": "QVBoxLayout", "hbox": "QHBoxLayout", "grid": "QGridLayout"}


class LaidOut:
    """Writes a layout tree; collects the tab order and the custom classes used."""

    def __init__(self, units):
        self.units = units
        self.stops = []
        self.customs = set()

    def item(self, node):
        kind = node[0]
        if kind in LAYOUT_CLASSES:
            return self.layout(node)
        if kind == "groupbox":
            _, name, title, layout = node
            return (f'<widget class="QGroupBox" name="{name}">\n' + prop("title", string(title))
                    + self.layout(layout) + "</widget>\n")
        if kind == "space":
            _, name, width = node
            px = to_pixels(self.units, 0, 0, width, 0)[2]
            return (f'<spacer name="{name}">\n' + prop("orientation", "<enum>Qt::Horizontal</enum>")
                    + prop("sizeType", "<enum>QSizePolicy::Fixed</enum>")
                    + f'    <property name="sizeHint" stdset="0"><size><width>{px}</width><height>0</height></size></property>\n'
                    + "</spacer>\n")
        kind, name, text, opts = node
        if kind not in FOCUSLESS:
            self.stops.append(name)
        if CLASSES[kind] in CUSTOM:
            self.customs.add(CLASSES[kind])
        out = f'<widget class="{CLASSES[kind]}" name="{name}">\n'
        if "min_width" in opts or "min_height" in opts:
            _, _, pw, ph = to_pixels(self.units, 0, 0, opts.get("min_width", 0), opts.get("min_height", 0))
            out += prop("minimumSize", f"<size><width>{pw}</width><height>{ph}</height></size>")
        if "fixed_width" in opts:
            px = to_pixels(self.units, 0, 0, opts["fixed_width"], 0)[2]
            out += prop("minimumSize", f"<size><width>{px}</width><height>0</height></size>")
            out += prop("maximumSize", f"<size><width>{px}</width><height>16777215</height></size>")
        return out + widget_properties(kind, text, opts)

    def layout(self, node):
        kind, name, stretch, items = node
        factors = ",".join(str(f) for f in stretch)
        attribute = "columnstretch" if kind == "grid" else "stretch"
        out = f'<layout class="{LAYOUT_CLASSES[kind]}" name="{name}" {attribute}="{factors}">\n'
        if kind == "grid":  # rows of text as close as the dialog template sets them
            out += prop("verticalSpacing", "<number>2</number>")
        for entry in items:
            if kind == "grid":
                row, column, rows, columns, child = entry
                out += f'<item row="{row}" column="{column}" rowspan="{rows}" colspan="{columns}">\n'
            else:
                child = entry
                out += "<item>\n"
            out += self.item(child) + "</item>\n"
        return out + "</layout>\n"


def laid_out_form(path, form_class, units, size, layout):
    w, h = to_pixels(units, 0, 0, *size)[2:]
    tree = LaidOut(units)
    body = tree.layout(layout)
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">\n'
    text += " <!-- Generated by tools/make_forms.py from the layout table. -->\n"
    text += f" <class>{form_class}</class>\n"
    text += f' <widget class="QWidget" name="{form_class}">\n'
    text += prop("geometry", f"<rect><x>0</x><y>0</y><width>{w}</width><height>{h}</height></rect>")
    text += body
    text += " </widget>\n"
    text += custom_widgets(sorted(tree.customs))
    text += " <tabstops>\n" + "".join(f"  <tabstop>{s}</tabstop>\n" for s in tree.stops) + " </tabstops>\n"
    text += " <resources/>\n <connections/>\n</ui>\n"
    (HERE / path).write_text(text, encoding="utf-8")


def custom_widgets(customs):
    if not customs:
        return ""
    text = " <customwidgets>\n"
    for c in customs:
        extends, header = CUSTOM[c]
        text += f"  <customwidget>\n   <class>{c}</class>\n   <extends>{extends}</extends>\n"
        text += f"   <header>{header}</header>\n  </customwidget>\n"
    return text + " </customwidgets>\n"


form("MainWindow.ui", "ZIZID341EDlg", "QDialog", "QX USB Programmer", PAGE_UNITS, (463, 338), MAIN)
form("FWUpdate.ui", "FWUpdatePage", "QWidget", "", PAGE_UNITS, (451, 318), FW)
form("UpdateOSD.ui", "UpdateOSDPage", "QWidget", "", PAGE_UNITS, (459, 320), OSD)
laid_out_form("ProductionPage.ui", "ProductionPage", PAGE_UNITS, (451, 309), PRODUCTION)
form("AboutDlg.ui", "AboutDlg", "QDialog", "关于 BB Device", ABOUT_UNITS, (196, 81), ABOUT)
