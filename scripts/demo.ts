// Starts the stand-in service and serves the browser build beside it until interrupted.
import { createStandIn, DEMO_USER, DEMO_INVITE_CODES } from '../stand-in/src/server.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';

async function main() {
  const [webDir, standInPort, webPort] = process.argv.slice(2);
  const standIn = await createStandIn({ port: Number(standInPort), host: '127.0.0.1' });
  // "-" serves no browser build: the desktop program is the client.
  const site = webDir === '-' ? null : await serveStatic(webDir, Number(webPort));
  console.log(`stand-in service: ${standIn.url}`);
  if (site) console.log(`client:           ${site.url}/`);
  console.log(`demo account:     ${DEMO_USER.phone} / ${DEMO_USER.password}`);
  console.log(`invite codes:     ${DEMO_INVITE_CODES.join(', ')}`);
  console.log('press Ctrl+C to stop');
  const stop = async () => { await site?.close(); await standIn.close(); process.exit(0); };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((e) => { console.error(e); process.exit(1); });
