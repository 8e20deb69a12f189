// The page's viewer: builds the meshes of POLYMEND_DATA and draws them on demand.
(function () {
'use strict';
const data = POLYMEND_DATA;

function bytes(text) {
  const raw = atob(text || '');
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
  return out;
}
const floats = (t) => new Float32Array(bytes(t).buffer);
const uints = (t) => new Uint32Array(bytes(t).buffer);

// Distinct colours for component numbers: golden-angle hues.
function componentColor(k, out, at) {
  const c = new THREE.Color().setHSL((k * 0.618033988749895) % 1, 0.65, 0.55);
  out[at] = c.r * 255; out[at + 1] = c.g * 255; out[at + 2] = c.b * 255;
}

const OVERLAYS = [
  {key: 'boundary', label: 'boundary edges (one face)', color: '#ff0000', on: true},
  {key: 'singular', label: 'edges of more than two faces', color: '#ff9900', on: true},
  {key: 'back', label: 'faces seen from behind', color: '#ff00ff', on: true},
  {key: 'components', label: 'components in colours', color: '#3a9bdc', on: false},
  {key: 'intersecting', label: 'self-intersecting faces', color: '#00c8c8', on: true},
];
const hash = new URLSearchParams(location.hash.slice(1));
if (hash.has('overlays')) {
  const on = hash.get('overlays').split(',');
  for (const o of OVERLAYS) o.on = on.includes(o.key);
}

// One mesh of the page: faces drawn unindexed, so that per-face and component colours
// need no seams, front and back sides as two meshes, and the overlay lines.
function buildMesh(m) {
  const position = floats(m.position);
  const index = uints(m.index);
  const nT = index.length / 3;
  const corner = new Float32Array(9 * nT);
  for (let i = 0; i < 3 * nT; ++i) {
    const v = 3 * index[i];
    corner[3 * i] = position[v]; corner[3 * i + 1] = position[v + 1]; corner[3 * i + 2] = position[v + 2];
  }
  const own = new Uint8Array(9 * nT);
  const vertexColor = m.vertexColor ? bytes(m.vertexColor) : null;
  const faceColor = m.faceColor ? bytes(m.faceColor) : null;
  for (let i = 0; i < 3 * nT; ++i) {
    const src = vertexColor ? 3 * index[i] : -1;
    for (let k = 0; k < 3; ++k) {
      own[3 * i + k] = vertexColor ? vertexColor[src + k]
                     : faceColor ? faceColor[3 * Math.floor(i / 3) + k] : 178;
    }
  }
  const component = uints(m.component);
  const byComponent = new Uint8Array(9 * nT);
  for (let t = 0; t < nT; ++t) {
    componentColor(component[index[3 * t]], byComponent, 9 * t);
    byComponent.copyWithin(9 * t + 3, 9 * t, 9 * t + 3);
    byComponent.copyWithin(9 * t + 6, 9 * t, 9 * t + 3);
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(corner, 3));
  const ownColors = new THREE.BufferAttribute(own, 3, true);
  const componentColors = new THREE.BufferAttribute(byComponent, 3, true);
  geometry.setAttribute('color', ownColors);
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  const frontSide = m.inward ? THREE.BackSide : THREE.FrontSide;
  const backSide = m.inward ? THREE.FrontSide : THREE.BackSide;
  const offset = {polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1};
  const front = new THREE.Mesh(geometry, new THREE.MeshPhongMaterial(Object.assign(
      {vertexColors: THREE.VertexColors, flatShading: true, side: frontSide, shininess: 8,
       specular: 0x111111}, offset)));
  // Pushed further back than the front, so that silhouettes show no back-face fringe.
  const back = new THREE.Mesh(geometry, new THREE.MeshBasicMaterial(
      {color: 0xff00ff, side: backSide, polygonOffset: true, polygonOffsetFactor: 4,
       polygonOffsetUnits: 8}));
  const group = new THREE.Group();
  group.add(front, back);
  const lines = {};
  for (const [key, color] of [['boundary', 0xff0000], ['singular', 0xff9900]]) {
    const p = floats(m[key]);
    if (p.length === 0) continue;
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(p, 3));
    lines[key] = new THREE.LineSegments(g, new THREE.LineBasicMaterial({color}));
    group.add(lines[key]);
  }
  if (m.intersecting) {
    const faces = uints(m.intersecting);
    const p = new Float32Array(9 * faces.length);
    for (let j = 0; j < faces.length; ++j) p.set(corner.subarray(9 * faces[j], 9 * faces[j] + 9), 9 * j);
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(p, 3));
    lines.intersecting = new THREE.Mesh(g, new THREE.MeshBasicMaterial(
        {color: 0x00c8c8, side: THREE.DoubleSide, polygonOffset: true,
         polygonOffsetFactor: -1, polygonOffsetUnits: -1}));
    group.add(lines.intersecting);
  }
  function apply(on) {
    geometry.setAttribute('color', on.components ? componentColors : ownColors);
    back.material.color.set(on.back ? 0xff00ff : 0x4a4a4a);
    for (const key of Object.keys(lines)) lines[key].visible = !!on[key];
  }
  return {group, geometry, apply, mesh: m};
}

const container = document.getElementById('view');
const renderer = new THREE.WebGLRenderer({antialias: true, preserveDrawingBuffer: true});
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.setClearColor(0xffffff);
container.appendChild(renderer.domElement);

const meshes = {after: buildMesh(data.after)};
if (data.before) meshes.before = buildMesh(data.before);
const scenes = {};
for (const key of Object.keys(meshes)) {
  const scene = new THREE.Scene();
  scene.add(new THREE.AmbientLight(0xffffff, 0.35));
  scenes[key] = scene;
  scene.add(meshes[key].group);
}

// The camera looks from the three-quarter direction of the still pictures: from +x and
// +z at 45 degrees, 30 degrees above, y up, fitted to the meshes' bounding sphere.
const box = new THREE.Box3();
for (const m of Object.values(meshes)) if (m.mesh.triangles > 0) box.union(m.geometry.boundingBox);
const center = box.isEmpty() ? new THREE.Vector3() : box.getCenter(new THREE.Vector3());
const radius = box.isEmpty() ? 1 : Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
const camera = new THREE.PerspectiveCamera(30, 1, radius / 100, radius * 100);
const direction = new THREE.Vector3(Math.cos(Math.PI / 6) * Math.SQRT1_2, 0.5,
                                    Math.cos(Math.PI / 6) * Math.SQRT1_2);
camera.position.copy(center).addScaledVector(direction, 1.15 * radius / Math.sin(Math.PI / 12));
camera.lookAt(center);
const headlight = new THREE.DirectionalLight(0xffffff, 0.75);
camera.add(headlight);
const controls = new THREE.OrbitControls(camera, renderer.domElement);
controls.target.copy(center);
controls.update();

let showing = hash.get('show') || 'after';
if (!scenes[showing] && showing !== 'both') showing = 'after';
if (showing === 'both' && !scenes.before) showing = 'after';

function render() {
  const w = container.clientWidth, h = container.clientHeight;
  renderer.setSize(w, h, false);
  renderer.domElement.style.width = w + 'px';
  renderer.domElement.style.height = h + 'px';
  renderer.setScissorTest(true);
  document.body.classList.toggle('both', showing === 'both');
  const views = showing === 'both' ? [['before', 0, w / 2], ['after', w / 2, w - w / 2]]
                                   : [[showing, 0, w]];
  for (const [key, x, width] of views) {
    camera.aspect = width / Math.max(h, 1);
    camera.updateProjectionMatrix();
    scenes[key].add(camera);
    renderer.setViewport(x, 0, width, h);
    renderer.setScissor(x, 0, width, h);
    renderer.render(scenes[key], camera);
  }
}
controls.addEventListener('change', render);
window.addEventListener('resize', render);

// The panel: title, which mesh, notes, overlay switches, the report.
document.getElementById('title').textContent = data.title;
const which = document.getElementById('which');
if (scenes.before) {
  for (const [key, label] of [['before', 'as read'], ['after', 'result'], ['both', 'side by side']]) {
    const l = document.createElement('label');
    l.innerHTML = '<input type="radio" name="which"> ' + label;
    const input = l.firstChild;
    input.checked = key === showing;
    input.addEventListener('change', () => { showing = key; render(); });
    which.appendChild(l);
  }
}
const notes = document.getElementById('notes');
for (const [key, m] of Object.entries(meshes)) {
  const line = document.createElement('div');
  const mesh = m.mesh;
  const name = key === 'before' ? 'as read' : scenes.before ? 'result' : 'mesh';
  line.textContent = name + ': ' + mesh.meshTriangles.toLocaleString('en') + ' triangles, ' +
      mesh.components.toLocaleString('en') + ' components';
  notes.appendChild(line);
  if (mesh.triangles < mesh.meshTriangles) {
    const n = document.createElement('div');
    n.className = 'note';
    n.textContent = 'Shown decimated (' + name + '): ' + mesh.triangles.toLocaleString('en') +
        ' of ' + mesh.meshTriangles.toLocaleString('en') + ' triangles.';
    notes.appendChild(n);
  }
}
const on = {};
const overlays = document.getElementById('overlays');
for (const o of OVERLAYS) {
  on[o.key] = o.on;
  if (o.key === 'intersecting' && !Object.values(meshes).some((m) => m.mesh.intersecting)) continue;
  const l = document.createElement('label');
  l.innerHTML = '<input type="checkbox"><span class="swatch" style="background:' + o.color +
      '"></span>' + o.label;
  l.firstChild.checked = o.on;
  l.firstChild.addEventListener('change', (e) => {
    on[o.key] = e.target.checked;
    for (const m of Object.values(meshes)) m.apply(on);
    render();
  });
  overlays.appendChild(l);
}
for (const m of Object.values(meshes)) m.apply(on);

const table = document.getElementById('report');
function row(key, value) {
  const tr = table.insertRow();
  tr.insertCell().textContent = key;
  tr.insertCell().textContent = value;
}
const report = data.report;
if (!report) {
  document.getElementById('reportBox').style.display = 'none';
} else {
  for (const [key, value] of Object.entries(report)) {
    if (key === 'steps') {
      for (const s of value) {
        const extra = Object.entries(s).filter(([k]) => !['step', 'vertices', 'faces'].includes(k))
            .map(([k, v]) => k + '=' + (typeof v === 'object' ? JSON.stringify(v) : v));
        row(s.step, 'V ' + s.vertices.join('\u2192') + ', F ' + s.faces.join('\u2192') +
            (extra.length ? ', ' + extra.join(' ') : ''));
      }
    } else if (key === 'components' && Array.isArray(value)) {
      row(key, value.length + ' (listed in the JSON report)');
    } else if (value !== null && typeof value === 'object') {
      const text = JSON.stringify(value);
      row(key, text.length > 160 ? text.slice(0, 157) + '...' : text);
    } else {
      row(key, String(value));
    }
  }
}
const panel = document.getElementById('panel');
function showPanel(shown) {
  panel.classList.toggle('hidden', !shown);
  document.body.classList.toggle('bare', !shown);
  render();
}
document.getElementById('toggle').addEventListener('click',
    () => showPanel(panel.classList.contains('hidden')));
if (hash.get('panel') === 'off') { // a picture of the mesh alone
  panel.style.display = 'none';
  document.body.classList.add('bare');
}

render();
document.title = document.title + ' \u2014 drawn';
window.polymendDrawn = true;
})();
