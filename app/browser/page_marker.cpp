/*
 * Builds the text of a script that puts a drawing layer into a page's document and switches it.
 * The script may run many times on one page: the first enabled run makes the host element, its
 * shadow root and the pointer handlers, and later runs find the host by its id and change its
 * state. The handlers read the ink from a property of the host at pointer-down, so a new ink
 * leaves drawn strokes as they are. Disabling keeps the strokes visible.
 */
#include "app/browser/page_marker.h"

namespace corvel {

namespace {

// %1 enabled, %2 ink, %3 clear: booleans as "true"/"false" and the ink as "#rrggbb". The layer
// is the element "corvel-user-annotation"; it keeps at most 100 strokes (the oldest goes) of
// at most 1600 points each.
constexpr char kScript[] = R"js((function () {
  var enabled = %1, ink = "%2", clear = %3;
  var svgNs = "http://www.w3.org/2000/svg";
  var host = document.getElementById("corvel-user-annotation");
  if (!host) {
    if (!enabled) return;
    host = document.createElement("div");
    host.id = "corvel-user-annotation";
    host.setAttribute("style", "all:initial!important;position:fixed!important;" +
      "inset:0!important;z-index:2147483647!important");
    var made = host.attachShadow({mode: "open"});
    var canvas = document.createElementNS(svgNs, "svg");
    canvas.setAttribute("style",
      "display:block;width:100%;height:100%;touch-action:none;cursor:crosshair");
    made.appendChild(canvas);
    document.documentElement.appendChild(host);
    var stroke = null, pointer = null, points = 0;
    var add = function (line, event) {
      var point = canvas.createSVGPoint();
      point.x = event.clientX;
      point.y = event.clientY;
      line.points.appendItem(point);
      points += 1;
    };
    canvas.addEventListener("pointerdown", function (event) {
      if (event.button !== 0 || stroke) return;
      event.preventDefault();
      try { canvas.setPointerCapture(event.pointerId); } catch (ignored) {}
      if (canvas.childElementCount >= 100) canvas.removeChild(canvas.firstElementChild);
      var line = document.createElementNS(svgNs, "polyline");
      line.setAttribute("fill", "none");
      line.setAttribute("stroke", host.corvelInk);
      line.setAttribute("stroke-width", "4");
      line.setAttribute("stroke-linecap", "round");
      line.setAttribute("stroke-linejoin", "round");
      canvas.appendChild(line);
      stroke = line;
      pointer = event.pointerId;
      points = 0;
      add(line, event);
    });
    canvas.addEventListener("pointermove", function (event) {
      if (!stroke || event.pointerId !== pointer || points >= 1600) return;
      add(stroke, event);
    });
    var end = function (event) {
      if (stroke && event.pointerId === pointer) { stroke = null; pointer = null; }
    };
    canvas.addEventListener("pointerup", end);
    canvas.addEventListener("pointercancel", end);
    canvas.addEventListener("lostpointercapture", end);
  }
  var root = host.shadowRoot;
  if (!root) return;
  host.corvelInk = ink;
  host.style.setProperty("pointer-events", enabled ? "auto" : "none", "important");
  if (clear) {
    var svg = root.querySelector("svg");
    while (svg && svg.firstChild) svg.removeChild(svg.firstChild);
  }
})();)js";

} // namespace

// Alpha is dropped, so 0xFFFFB700 gives "#ffb700". Padding each channel to two digits keeps the
// length at seven characters: a blue of 0 becomes "00".
QString markerInk(QColor color)
{
    const QRgb rgb = color.rgb();
    return QStringLiteral("#%1%2%3")
        .arg(qRed(rgb), 2, 16, QLatin1Char('0'))
        .arg(qGreen(rgb), 2, 16, QLatin1Char('0'))
        .arg(qBlue(rgb), 2, 16, QLatin1Char('0'));
}

QString markerScript(bool enabled, QColor ink, bool clear)
{
    const QString yes = QStringLiteral("true"), no = QStringLiteral("false");
    // The three values are filled in with one arg() call, so inserted text is not searched for
    // further places. The script itself must hold no other percent sign followed by a digit;
    // "100%;" is fine. It must also stay ASCII, since fromLatin1 reads it byte by byte.
    return QString::fromLatin1(kScript).arg(enabled ? yes : no, markerInk(ink), clear ? yes : no);
}

} // namespace corvel
