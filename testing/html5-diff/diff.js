// Compares the library's HTML reader and serialiser with parse5, page by page:
//   (1) parse5's tree of the page equals our tree of it (NAME.dump written by html5_dump), unless
//       the page is listed in known-differences.txt (then the trees must still differ: a listed
//       page that now agrees is reported, so the list stays true);
//   (2) parse5's tree of our serialisation (NAME.serialised) equals our tree of the page, for every
//       page, without exceptions: where (1) holds, that is parse5's tree of the page itself; where
//       gumbo's tree is a known difference, the serialisation must still carry exactly our tree;
//   (3) parse5's tree of each HTML piece the separating road cuts from the page (NAME.piece-K)
//       equals our tree of that piece (NAME.piece-K.dump), for every page.
//   (4) the pipeline (HTMLParser): each HTML piece of the old chain (NAME.old-piece-K) reads in
//       parse5 into parse5's tree of the chain's text (NAME.old-text) plus exactly one element,
//       the piece-selecting script, when the chain cut the page and it has "</body>" (else none,
//       the piece being the whole text); for pages named
//       "pipeline-unchanged-…", the separating road (with a font style sheet) gives one piece
//       whose body reads in parse5 as the page's body does, but for the body's style attribute
//       and blank text (the separator drops blank text between elements).
// Both parsers run with scripting off (the library's reader does).
//
//   node diff.js CORPUS_FOLDER RESULTS_FOLDER KNOWN_DIFFERENCES_FILE

'use strict';
const fs = require('fs');
const path = require('path');
const parse5 = require('parse5');

const NS = {
  html: 'http://www.w3.org/1999/xhtml',
  svg: 'http://www.w3.org/2000/svg',
  math: 'http://www.w3.org/1998/Math/MathML',
  xlink: 'http://www.w3.org/1999/xlink',
  xml: 'http://www.w3.org/XML/1998/namespace',
  xmlns: 'http://www.w3.org/2000/xmlns/',
};

function elementPrefix(namespaceURI) {
  if (namespaceURI === NS.svg) return 'svg ';
  if (namespaceURI === NS.math) return 'math ';
  return '';
}

function attributeName(attr) {
  if (attr.namespace === NS.xlink) return 'xlink ' + attr.name;
  if (attr.namespace === NS.xml) return 'xml ' + attr.name;
  if (attr.namespace === NS.xmlns) return 'xmlns ' + attr.name;
  return attr.name;
}

// The canonical form of omcore/page/html/internal/DOMDump.h.
function dump(root) {
  const lines = [];
  const line = (depth, text) => lines.push('| ' + '  '.repeat(depth) + text);
  const walk = (nodes, depth) => {
    for (const node of nodes) {
      switch (node.nodeName) {
        case '#documentType':
          if (!node.publicId && !node.systemId) line(depth, `<!DOCTYPE ${node.name || ''}>`);
          else line(depth, `<!DOCTYPE ${node.name || ''} "${node.publicId || ''}" "${node.systemId || ''}">`);
          break;
        case '#text':
          line(depth, JSON.stringify(node.value));
          break;
        case '#comment':
          line(depth, `<!-- ${JSON.stringify(node.data)} -->`);
          break;
        default:
          line(depth, `<${elementPrefix(node.namespaceURI)}${node.tagName}>`);
          for (const attr of node.attrs) line(depth + 1, `${attributeName(attr)}=${JSON.stringify(attr.value)}`);
          if (node.content) {
            line(depth + 1, 'content');
            walk(node.content.childNodes, depth + 2);
          }
          walk(node.childNodes, depth + 1);
      }
    }
  };
  walk(root.childNodes, 0);
  return lines.length ? lines.join('\n') + '\n' : '';
}

const PIECE_SCRIPT = '(function(){var index=';

// `root` without the piece-selecting script elements; returns how many it removed.
function removePieceScripts(root) {
  let removed = 0;
  const walk = (node) => {
    if (!node.childNodes) return;
    node.childNodes = node.childNodes.filter((child) => {
      const script = child.tagName === 'script' && child.childNodes.length === 1 &&
        child.childNodes[0].nodeName === '#text' && child.childNodes[0].value.startsWith(PIECE_SCRIPT);
      if (script) removed += 1;
      return !script;
    });
    // The text on both sides of a removed script is one text node again, as without the script.
    const merged = [];
    for (const child of node.childNodes) {
      const last = merged[merged.length - 1];
      if (last && last.nodeName === '#text' && child.nodeName === '#text') last.value += child.value;
      else merged.push(child);
    }
    node.childNodes = merged;
    node.childNodes.forEach(walk);
  };
  walk(root);
  return removed;
}

// The body of a parsed document: blank text dropped, the body's style attribute left out.
function bodyWithoutStyle(document) {
  const html = document.childNodes.find((node) => node.tagName === 'html');
  const body = html && html.childNodes.find((node) => node.tagName === 'body');
  if (!body) return '';
  const strip = (node) => {
    if (!node.childNodes) return;
    node.childNodes = node.childNodes.filter((child) => !(child.nodeName === '#text' && !child.value.trim()));
    node.childNodes.forEach(strip);
  };
  strip(body);
  body.attrs = body.attrs.filter((attr) => attr.name !== 'style');
  return dump({ childNodes: [body] });
}

function firstDifference(expected, actual) {
  const a = expected.split('\n');
  const b = actual.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) {
      return `  line ${i + 1}:\n    parse5: ${a[i] === undefined ? '(end)' : a[i]}\n    ours:   ${b[i] === undefined ? '(end)' : b[i]}`;
    }
  }
  return '  (no line differs)';
}

function readKnownDifferences(file) {
  const known = new Map();
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const text = raw.trim();
    if (!text || text.startsWith('#')) continue;
    const colon = text.indexOf(':');
    if (colon <= 0 || !text.slice(colon + 1).trim()) throw new Error(`known-differences: "${text}" needs "page: reason"`);
    known.set(text.slice(0, colon).trim(), text.slice(colon + 1).trim());
  }
  return known;
}

function parse5Version() {
  const file = path.join(__dirname, 'node_modules', 'parse5', 'package.json');
  return JSON.parse(fs.readFileSync(file, 'utf8')).version;
}

function main() {
  const [corpus, results, knownFile] = process.argv.slice(2);
  const options = { scriptingEnabled: false };
  const known = readKnownDifferences(knownFile);
  const pages = fs.readdirSync(corpus).filter((name) => name.endsWith('.html')).sort();
  const failures = [];
  let agreed = 0;
  let piecesChecked = 0;
  let pipelineChecked = 0;
  for (const name of known.keys()) {
    if (!pages.includes(name)) failures.push(`${name}: listed in known-differences.txt but not in the corpus`);
  }
  for (const name of pages) {
    const page = fs.readFileSync(path.join(corpus, name), 'utf8');
    const theirs = dump(parse5.parse(page, options));
    const ours = fs.readFileSync(path.join(results, name + '.dump'), 'utf8');
    const serialised = fs.readFileSync(path.join(results, name + '.serialised'), 'utf8');
    if (ours === theirs) {
      if (known.has(name)) failures.push(`${name}: listed as a known difference, but the trees agree now`);
      else agreed += 1;
    } else if (!known.has(name)) {
      failures.push(`${name}: our tree differs from parse5's\n${firstDifference(theirs, ours)}`);
    }
    const reread = dump(parse5.parse(serialised, options));
    if (reread !== ours) {
      failures.push(`${name}: parse5 reads our serialisation into another tree than ours\n${firstDifference(ours, reread)}`);
    }
    const pieces = Number(fs.readFileSync(path.join(results, name + '.pieces'), 'utf8'));
    for (let k = 1; k <= pieces; ++k) {
      const piece = fs.readFileSync(path.join(results, `${name}.piece-${k}`), 'utf8');
      const ourPiece = fs.readFileSync(path.join(results, `${name}.piece-${k}.dump`), 'utf8');
      const theirPiece = dump(parse5.parse(piece, options));
      if (theirPiece !== ourPiece) {
        failures.push(`${name}: piece ${k}: parse5's tree of the piece differs from ours\n${firstDifference(theirPiece, ourPiece)}`);
      }
      piecesChecked += 1;
    }
    const oldText = fs.readFileSync(path.join(results, name + '.old-text'), 'utf8');
    const oldTree = dump(parse5.parse(oldText, options));
    const oldPieces = Number(fs.readFileSync(path.join(results, name + '.old-pieces'), 'utf8'));
    for (let k = 1; k <= oldPieces; ++k) {
      const tree = parse5.parse(fs.readFileSync(path.join(results, `${name}.old-piece-${k}`), 'utf8'), options);
      const removed = removePieceScripts(tree);
      // A page the chain cuts (more than one HTML piece) has the script in each piece.
      const expected = oldPieces > 1 && oldText.includes('</body>') ? 1 : 0;
      if (removed !== expected) {
        failures.push(`${name}: old-chain piece ${k}: ${removed} piece scripts, expected ${expected}`);
      } else if (dump(tree) !== oldTree) {
        failures.push(`${name}: old-chain piece ${k}: another tree than the chain's text plus its script\n${firstDifference(oldTree, dump(tree))}`);
      }
      pipelineChecked += 1;
    }
    if (name.startsWith('pipeline-unchanged-')) {
      const count = Number(fs.readFileSync(path.join(results, name + '.road-pieces'), 'utf8'));
      const piece = count === 1 && fs.existsSync(path.join(results, name + '.road-piece-1'))
        ? fs.readFileSync(path.join(results, name + '.road-piece-1'), 'utf8') : null;
      if (piece === null) {
        failures.push(`${name}: the separating road gave ${count} pieces, not one HTML piece`);
      } else {
        const expected = bodyWithoutStyle(parse5.parse(page, options));
        const actual = bodyWithoutStyle(parse5.parse(piece, options));
        if (expected !== actual) failures.push(`${name}: the road's piece has another body\n${firstDifference(expected, actual)}`);
        pipelineChecked += 1;
      }
    }
  }
  for (const failure of failures) console.log('FAIL ' + failure);
  console.log(`${pages.length} pages: ${agreed} trees agree, ${known.size} known differences, ` +
              `${pages.length} serialisations checked, ${piecesChecked} HTML pieces checked, ` +
              `${pipelineChecked} pipeline pieces checked, ${failures.length} failures (parse5 ${parse5Version()})`);
  process.exit(failures.length ? 1 : 0);
}

main();
