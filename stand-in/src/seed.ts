// Seed data: the demo account and invite codes, and the seeding of test accounts.
import { seedDemoKnowledge } from './kb-seed.ts';
import { seedDemoShop } from './pay-seed.ts';
import { seedDemoConnectors } from './connectors.ts';
import { localDay, seedYearOfUsage } from './usage.ts';
import { seedDemoProductivity } from './productivity.ts';
import { hashPassword, type PasswordHash } from './password.ts';
import type { Store } from './store.ts';
import type { Level, NewWorkspace, UserRecord } from './accounts.ts';

export const DEMO_USER = {
  name: '演示用户',
  phone: '13800000000',
  email: 'demo@example.com',
  password: 'Demo@2026',
  level: 'pro',
  credits: 8888,
} as const;

export const DEMO_WORKSPACES: readonly NewWorkspace[] = [
  { name: '默认工作空间', icon: '🏠', description: '', isDefault: true },
  { name: '产品研发', icon: '🧪', description: '产品需求与研发资料', isDefault: false },
];

export const DEMO_INVITE_CODES: readonly string[] = ['WELCOME2026', 'INVITE0001'];

/** The one workspace a new account gets. */
export const DEFAULT_WORKSPACE: NewWorkspace = { name: '默认工作空间', icon: '🏠', description: '', isDefault: true };

export interface SeedUser {
  name: string;
  phone: string;
  email?: string;
  password: string;
  level?: Level;
  credits?: number;
  /** Absent: the default workspace as at registration; `[]`: none. */
  workspaces?: NewWorkspace[];
}

let demoHash: Promise<PasswordHash> | null = null;

/** Creates the users (and their workspaces) in order; phones must be free (checked by the caller). */
export async function seedUsers(store: Store, users: readonly SeedUser[]): Promise<UserRecord[]> {
  const hashes = await Promise.all(users.map((u) => hashPassword(u.password)));
  return users.map((input, i) => createSeeded(store, input, hashes[i]!));
}

function createSeeded(store: Store, input: SeedUser, password: PasswordHash): UserRecord {
  const user = store.createUser({
    name: input.name,
    phone: input.phone,
    email: input.email ?? '',
    password,
    level: input.level ?? 'free',
    credits: input.credits ?? 1000,
  });
  for (const workspace of input.workspaces ?? [DEFAULT_WORKSPACE]) store.createWorkspace(user.id, workspace);
  return user;
}

/** Drops all state and lays down the demo account and invite codes. */
export async function resetToSeed(store: Store): Promise<void> {
  demoHash ??= hashPassword(DEMO_USER.password);
  const hash = await demoHash;
  store.clear();
  const demo = createSeeded(store, { ...DEMO_USER, workspaces: [...DEMO_WORKSPACES] }, hash);
  seedDemoKnowledge(store, demo.id, store.workspacesOf(demo.id)[0]!.id);
  seedDemoShop(store, demo.id);
  const demoWorkspaces = store.workspacesOf(demo.id).map((w) => w.id);
  store.usage.records.set(demo.id, seedYearOfUsage(localDay(store.now()), demoWorkspaces));
  seedDemoConnectors(store.connectors, demoWorkspaces[0]!, store.now());
  seedDemoProductivity(store.productivity, demo.id, store.workspacesOf(demo.id)[0]!.id, store.now());
  for (const code of DEMO_INVITE_CODES) store.addInviteCode(code);
}
