.pragma library

function lines(text) { return String(text).split(/\r\n|\r|\n/) }

// An empty text counts one line.
function lineCount(text) { return lines(text).length }

// The i-th ticked phone gets the i-th line, as far as both go: [[padCode, line], ...].
function pairs(codes, text) {
  const l = lines(text)
  const n = Math.min(codes.length, l.length)
  const out = []
  for (let i = 0; i < n; ++i) out.push([codes[i], l[i]])
  return out
}

function withoutLineBreaks(text) { return String(text).replace(/\r\n|\r|\n/g, "") }
