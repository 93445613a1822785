// Starts the stand-in service without its test control routes, and beside it either the desktop
// program (until it ends) or the browser build served locally (until interrupted).
//   demo.ts --stand-in-port N (--program EXE [--locale NAME] | --web DIR --web-port N)
// --locale starts the program in that locale instead of the user's (scripts/demo.sh passes
// zh_CN.UTF-8 on a machine without a Chinese locale, so that GTK's own dialog texts are Chinese).
import { spawn } from 'node:child_process';
import { parseArgs } from 'node:util';
import { createStandIn, DEMO_USER, DEMO_INVITE_CODES } from '../stand-in/src/server.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';

async function main() {
  const { values } = parseArgs({
    options: {
      'stand-in-port': { type: 'string' },
      program: { type: 'string' },
      web: { type: 'string' },
      'web-port': { type: 'string' },
      locale: { type: 'string' },
    },
  });
  // The builds expect the works' content server on the port after the stand-in's (scripts/lib.sh).
  const port = Number(values['stand-in-port']);
  const standIn = await createStandIn({ port, contentPort: port + 1, host: '127.0.0.1' });
  const site = values.web ? await serveStatic(values.web, Number(values['web-port'])) : null;
  console.log(`stand-in service: ${standIn.url}`);
  console.log(`works' content:   http://127.0.0.1:${standIn.contentPort}`);
  if (site) console.log(`client:           ${site.url}/`);
  console.log(`demo account:     ${DEMO_USER.phone} / ${DEMO_USER.password}`);
  console.log(`invite codes:     ${DEMO_INVITE_CODES.join(', ')}`);

  let program: ReturnType<typeof spawn> | null = null;
  let stopping = false;
  const stop = async (code = 0) => {
    if (stopping) return;
    stopping = true;
    if (program?.exitCode === null) program.kill('SIGTERM');
    await site?.close();
    await standIn.close();
    process.exit(code);
  };
  process.on('SIGINT', () => void stop());
  process.on('SIGTERM', () => void stop());

  if (values.program) {
    console.log(`desktop client:   ${values.program} (quit it from its notification-area menu: 退出)`);
    const locale = values.locale;
    if (locale) console.log(`locale:           ${locale}`);
    const env = locale ? { ...process.env, LANG: locale, LC_ALL: locale, LANGUAGE: locale.split('.')[0] } : process.env;
    program = spawn(values.program, [], { stdio: 'inherit', env });
    program.on('error', (error) => {
      console.error(`cannot start ${values.program}: ${error.message}`);
      void stop(1);
    });
    program.on('exit', (code) => void stop(code ?? 1));
  } else {
    console.log('press Ctrl+C to stop');
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
