// A UPnP client no one here wrote (the npm package upnp-device-client):
// browses the media server at DESCRIPTION_URL along a path of titles,
// printing one JSON line per container: {"id", "titles": [...]}.
//   node upnp-browse.js DESCRIPTION_URL TITLE...
const path = require('path');
const modules = process.env.LUMAVANE_NPM_MODULES;
const Client = require(path.join(modules, 'upnp-device-client'));

const client = new Client(process.argv[2]);
const wanted = process.argv.slice(3);

function children(didl) {
  const out = [];
  const re = /<(container|item) id="([^"]*)"[^>]*>[\s\S]*?<dc:title>([^<]*)<\/dc:title>/g;
  let m;
  while ((m = re.exec(didl)) !== null)
    out.push({ kind: m[1], id: m[2], title: m[3].replace(/&amp;/g, '&') });
  return out;
}

function browse(id, rest) {
  client.callAction('ContentDirectory', 'Browse', {
    ObjectID: id, BrowseFlag: 'BrowseDirectChildren', Filter: '*',
    StartingIndex: 0, RequestedCount: 0, SortCriteria: ''
  }, (err, result) => {
    if (err) {
      console.error('browse failed: ' + err.message);
      process.exit(1);
    }
    const kids = children(result.Result);
    console.log(JSON.stringify({ id: id, total: Number(result.TotalMatches),
                                 titles: kids.map(k => k.title) }));
    if (rest.length === 0)
      process.exit(0);
    const next = kids.find(k => k.title === rest[0]);
    if (!next) {
      console.error('no ' + rest[0] + ' in ' + id);
      process.exit(1);
    }
    browse(next.id, rest.slice(1));
  });
}

browse('0', wanted);
