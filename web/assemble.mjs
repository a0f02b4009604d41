// Puts the module together, from what Emscripten linked and web/'s files:
//
//   node assemble.mjs GLUE.js GLUE.wasm WEB_DIR OUT_DIR VERSION
//
// OUT_DIR/package/ is the npm package: pixlore.mjs as written,
// pixlore_module.mjs (the glue with the module's bytes in it, so that
// nothing is fetched), pixlore.d.ts and package.json. OUT_DIR/index.html is
// the page, one file that holds its styles, its script and the module, so
// that it opens from disk (file://) as from any server.
import { mkdirSync, readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';

const [glueFile, wasmFile, web, out, version] = process.argv.slice(2);
const read = (file) => readFileSync(file, 'utf8');
const fail = (text) => {
  console.error(`assemble.mjs: ${text}`);
  process.exit(1);
};

const packageJson = JSON.parse(read(join(web, 'package.json')));
if (packageJson.version !== version) {
  fail(`web/package.json says version ${packageJson.version}, the project ${version}`);
}

const wasm = readFileSync(wasmFile).toString('base64');
const moduleSource = `// Made by web/assemble.mjs: Emscripten's glue for libpixlore's WebAssembly
// module, and the module itself.
${read(glueFile)}
const wasmBase64 = '${wasm}';

function wasmBytes() {
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export default function createPixloreModule() {
  return createPixloreGlue({ wasmBinary: wasmBytes() });
}
`;

const packageDir = join(out, 'package');
mkdirSync(packageDir, { recursive: true });
writeFileSync(join(packageDir, 'pixlore_module.mjs'), moduleSource);
for (const name of ['pixlore.mjs', 'pixlore.d.ts', 'package.json']) {
  copyFileSync(join(web, name), join(packageDir, name));
}

// The page: its script imports the API, which imports the module. Inline,
// the three are one script, each of the two modules in a scope of its own
// that returns what it exports, and each import a binding of those.
function scoped(source, imported) {
  const exported = [];
  const body = source
    .replace(/^import (.*) from '\.\/(pixlore(?:_module)?)\.mjs';$/gm,
      (line, names, from) => (names.startsWith('{')
        ? `const ${names.replace(/ as /g, ': ')} = ${imported[from]};`
        : `const ${names} = ${imported[from]}.default;`))
    .replace(/^export (default )?((?:async )?function\*? *)(\w+)/gm, (line, isDefault, keyword, name) => {
      exported.push(isDefault ? `default: ${name}` : name);
      return `${keyword}${name}`;
    });
  return `(() => {\n${body}\nreturn { ${exported.join(', ')} };\n})()`;
}
const script = [
  `const pixlore_module = ${scoped(moduleSource, {})};`,
  `const pixlore = ${scoped(read(join(web, 'pixlore.mjs')), { pixlore_module: 'pixlore_module' })};`,
  scoped(read(join(web, 'page.js')), { pixlore: 'pixlore' }) + ';',
].join('\n');
if (/<\/script/i.test(script)) fail('the script holds "</script", which would end it in the page');
const page = read(join(web, 'index.html'));
const parts = page.split(/<!-- (styles|script) -->/);
if (parts.length !== 5 || parts[1] !== 'styles' || parts[3] !== 'script') {
  fail('web/index.html needs a <!-- styles --> mark, then a <!-- script --> mark');
}
writeFileSync(join(out, 'index.html'), [
  parts[0], `<style>\n${read(join(web, 'page.css'))}</style>`, parts[2],
  `<script type="module">\n${script}</script>`, parts[4],
].join(''));
